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
    // Both bytes in one comparison: the display compares every cell it
    // might send.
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
// as '?'. A table: a text's cells go in a short loop that stays short.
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
    int cursor_row() const { return row_; }
    // C+1 after a character went into column C: the wrap is pending. A
    // write_line never leaves it there, but raw output (put_char,
    // write_output) can, until the next character, CR or LF resolves it.
    int cursor_col() const { return col_; }
    const Cell& at(int row, int col) const {
        return cells_[static_cast<std::size_t>((row - 1) * cols_ + (col - 1))];
    }

    // Blanks every cell, bottom row included; cursor to row 1, column 1.
    void clear();
    // False (and nothing moves) when row or column lies off the screen.
    bool move_cursor(int row, int col) {
        if (row < 1 || row > rows_ || col < 1 || col > cols_) return false;
        row_ = row;
        col_ = col;
        return true;
    }
    // Fit, write, wrap, then one line end. Inline for the usual case: a
    // text that fits where the cursor is, above the last scrolling row.
    void write_line(std::string_view text) {
        if (fits_in_row(text)) {
            put_run(text);
            col_ = 1;
            ++row_;
            return;
        }
        write_line_in_full(text);
    }
    // The usual case: write_line puts the text where the cursor is, in one
    // run, and its line end scrolls nothing.
    bool fits_in_row(std::string_view text) const {
        return !text.empty() && text.size() <= static_cast<std::size_t>(cols_ - col_ + 1) && row_ < rows_ - 1;
    }
    // write_line of a text that fits_in_row, for a display that draws the
    // cells itself at once: no damage is recorded. Returns the first cell.
    const Cell* write_line_in_row(std::string_view text) {
        const Cell* const first = put_cells(text);
        col_ = 1;
        ++row_;
        return first;
    }

    // Character-level output, as a program writing to the console device
    // sees it: CR, LF, and a printable character with wrap. write_output
    // takes a run of bytes as the three below take them one by one.
    void write_output(std::string_view bytes);
    void carriage_return();
    void line_feed();
    void put_char(char c);

    // The rows written since the last call; their spans stay readable
    // through dirty_span() until the next operation.
    Damage take_damage() {
        const Damage d = damage_;
        damage_ = {};
        return d;
    }
    Span dirty_span(int row) const { return spans_[static_cast<std::size_t>(row - 1)]; }

private:
    void end_line();
    // Within the row: no wrap, so the cells go in one run. Inline: every
    // marker frame is one.
    void put_run(std::string_view text) {
        put_cells(text);
        const int n = static_cast<int>(text.size());
        damage(row_, col_, col_ + n - 1);
        col_ += n;
    }
    // The text's cells from the cursor on, within its row; the first of them.
    Cell* put_cells(std::string_view text) {
        Cell* const first = &cell(row_, col_);
        Cell* run = first;
        for (char c : text) *run++ = printable(c);
        return first;
    }
    // Every case: an empty text, one that wraps, a line end that scrolls.
    void write_line_in_full(std::string_view text);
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
    int row_ = 1;
    int col_ = 1;
    std::size_t cell_count_;
    std::unique_ptr<Cell[]> cells_;  // allocated once, left unset until filled
    std::unique_ptr<Span[]> spans_;  // valid for the rows marked in damage_
    Damage damage_;
};

}  // namespace halvm
