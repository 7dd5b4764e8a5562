#pragma once
// The console's own record of the text screen: an R x C grid of cells and a
// cursor, with the line rules of a PC text console. Rows 1..R-1 scroll; the
// bottom row R never scrolls and never moves into the scrolling area.
// Pure: no I/O. The terminal display reads the cells and the damage record
// after each operation and draws only what changed.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace halvm {

// A cursor's place, 1-based; row 0 stands for "not known" (the terminal's
// cursor after a write into its last column: a VT terminal defers the wrap,
// so where the cursor is then depends on the terminal). Aligned to its
// size, as a lock-free atomic of it needs (the end bytes' place, which
// signal handlers read).
struct alignas(2 * sizeof(int)) CursorAt {
    int row = 0;
    int col = 0;
    bool known() const { return row > 0; }
    friend bool operator==(const CursorAt&, const CursorAt&) = default;
};

// Light grey (7) on black (0): the only colour the console ever writes.
inline constexpr std::uint8_t kGreyOnBlack = 0x07;

// The largest grid the console takes.
inline constexpr int kMaxGridRows = 50;
inline constexpr int kMaxGridCols = 80;

// Trivial, so that grids of them are allocated without a loop; a blank is
// kBlankCell.
struct Cell {
    char ch;
    std::uint8_t colour;
    friend bool operator==(const Cell& a, const Cell& b) {
        return std::bit_cast<std::uint16_t>(a) == std::bit_cast<std::uint16_t>(b);
    }
};

inline constexpr Cell kBlankCell{' ', kGreyOnBlack};
// A cell no screen can be showing: a display's note of what it shows holds
// it where that is not known, so that the first draw there sends it all.
inline constexpr Cell kUnknownCell{'\0', 0xFF};

namespace detail {

// Each byte as the cell shows it: printable ASCII as it is, anything else
// as '?'.
inline constexpr auto kShownAs = [] {
    std::array<char, 256> t{};
    for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = b >= 32 && b <= 126 ? static_cast<char>(b) : '?';
    return t;
}();

}  // namespace detail

inline Cell printable(char c) { return Cell{detail::kShownAs[static_cast<unsigned char>(c)], kGreyOnBlack}; }

// Sets `n` cells from `first` to `c`: one cell, then copies that double.
inline void fill_cells(Cell* first, std::size_t n, Cell c) {
    if (n == 0) return;
    first[0] = c;
    for (std::size_t done = 1; done < n;) {
        const std::size_t k = done < n - done ? done : n - done;
        std::memcpy(first + done, first, k * sizeof(Cell));
        done += k;
    }
}

// What changed since the display last looked: a whole clear, and which rows
// hold cells that may differ from what the display shows. Rows are 1-based;
// bit r-1 of `rows` stands for row r (R is at most 50). The model keeps, for
// each of those rows, the span of columns that were written.
struct Damage {
    bool cleared = false;
    std::uint64_t rows = 0;
    bool any() const { return cleared || rows != 0; }
};

// Columns first..last (1-based, inclusive) of one row.
struct Span {
    int first = 0;
    int last = 0;
};

class ScreenModel {
public:
    // Accepted sizes only: rows 25, 43 or 50; columns 40 or 80.
    ScreenModel(int rows, int cols);

    // The sizes a display may have; any other width counts as 80 columns,
    // any other height as 25 rows.
    static int accepted_rows(int terminal_rows);
    static int accepted_cols(int terminal_cols);

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    CursorAt cursor() const { return at_; }
    int cursor_row() const { return at_.row; }
    // C+1 after a character went into column C: the wrap is pending. A
    // write_line never leaves it there, but raw output (put_char,
    // write_output) can, until the next character, CR or LF resolves it.
    int cursor_col() const { return at_.col; }
    const Cell& at(int row, int col) const {
        return cells_[static_cast<std::size_t>((row - 1) * cols_ + (col - 1))];
    }

    // Blanks every cell, bottom row included; cursor to row 1, column 1.
    void clear();
    // False (and nothing moves) when row or column lies off the screen.
    bool move_cursor(int row, int col) {
        if (!within(row, rows_) || !within(col, cols_)) return false;
        at_ = {row, col};
        return true;
    }
    // The text from the cursor on, a row at a time where it does not fit
    // (as put_char would take it, without the pending wrap), then one line
    // end. An empty text is the line end alone.
    void write_line(std::string_view text);

    // Character-level output, as a program writing to the console device
    // sees it: CR, LF, and a printable character with wrap. write_output
    // takes a run of bytes as the three below take them one by one.
    void write_output(std::string_view bytes);
    void carriage_return();
    void line_feed();
    void put_char(char c);

    // Whether anything was written since take_damage() was last called.
    bool damaged() const { return damage_.any(); }
    // The rows written since the last call; their spans stay readable
    // through dirty_span() until the next operation.
    Damage take_damage() {
        const Damage d = damage_;
        damage_ = {};
        return d;
    }
    Span dirty_span(int row) const { return spans_[static_cast<std::size_t>(row - 1)]; }

private:
    // 1 <= n <= last.
    static bool within(int n, int last) { return static_cast<unsigned>(n) - 1u < static_cast<unsigned>(last); }
    void end_line();
    // Within the row: no wrap, so the cells go in one run.
    void put_run(std::string_view text) {
        Cell* run = &cell(at_.row, at_.col);
        for (char c : text) *run++ = printable(c);
        const int n = static_cast<int>(text.size());
        damage(at_.row, at_.col, at_.col + n - 1);
        at_.col += n;
    }
    void scroll_up();
    void resolve_pending_wrap();
    // A row not yet marked takes the span as it is; a marked one widens its
    // own.
    void damage(int row, int first, int last) {
        const std::uint64_t bit = std::uint64_t{1} << (row - 1);
        Span& s = spans_[static_cast<std::size_t>(row - 1)];
        if ((damage_.rows & bit) == 0) {
            damage_.rows |= bit;
            s = {first, last};
            return;
        }
        s.first = std::min(s.first, first);
        s.last = std::max(s.last, last);
    }
    Cell& cell(int row, int col) { return cells_[static_cast<std::size_t>((row - 1) * cols_ + (col - 1))]; }

    int rows_;
    int cols_;
    CursorAt at_{1, 1};
    std::size_t cell_count_;
    std::unique_ptr<Cell[]> cells_;  // allocated once, left unset until filled
    std::unique_ptr<Span[]> spans_;  // valid for the rows marked in damage_
    Damage damage_;
};

// Down one row. From the bottom row the cursor goes back to the last
// scrolling row, and the scrolling area scrolls once. Inline: every line
// written ends with it.
inline void ScreenModel::end_line() {
    at_.col = 1;
    if (at_.row < rows_ - 1) [[likely]] {
        ++at_.row;
        return;
    }
    at_.row = rows_ - 1;
    scroll_up();
}

// A text that does not fit where the cursor is starts on the next row,
// unless the cursor is at column 1 already; what does not fit a row goes on
// the next, each row's part one run. A text that ended in column C leaves
// the column at C+1; the single line end takes it to column 1 of the next
// row.
inline void ScreenModel::write_line(std::string_view text) {
    const auto room = [&] { return static_cast<std::size_t>(cols_ - at_.col + 1); };
    if (at_.col != 1 && text.size() > room()) end_line();
    while (text.size() > room()) {
        const std::size_t n = room();
        put_run(text.substr(0, n));
        text.remove_prefix(n);
        end_line();
    }
    if (!text.empty()) put_run(text);
    end_line();
}

}  // namespace halvm
