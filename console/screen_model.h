#pragma once
// The console's own record of the text screen: an R x C grid of cells and a
// cursor, with the line rules of a PC text console. Rows 1..R-1 scroll; the
// bottom row R never scrolls and never moves into the scrolling area.
// Pure: no I/O. The terminal display reads the cells and the damage record
// after each operation and draws only what changed.

#include <cstdint>
#include <string_view>
#include <vector>

namespace halvm {

// Light grey (7) on black (0): the only colour the console ever writes.
inline constexpr std::uint8_t kGreyOnBlack = 0x07;

struct Cell {
    char ch = ' ';
    std::uint8_t colour = kGreyOnBlack;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// What changed since the display last looked: a whole clear, and which rows
// hold cells that may differ from what the display shows. Rows are 1-based;
// bit r-1 of `rows` stands for row r (R is at most 50).
struct Damage {
    bool cleared = false;
    std::uint64_t rows = 0;
    bool any() const { return cleared || rows != 0; }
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
    // While a text is written the column may stand at C+1 after a character
    // went into column C; it never stays there once an operation returns.
    int cursor_col() const { return col_; }
    const Cell& at(int row, int col) const {
        return cells_[static_cast<std::size_t>((row - 1) * cols_ + (col - 1))];
    }

    // Blanks every cell, bottom row included; cursor to row 1, column 1.
    void clear();
    // False (and nothing moves) when row or column lies off the screen.
    bool move_cursor(int row, int col);
    // Fit, write, wrap, then one line end.
    void write_line(std::string_view text);

    // Character-level output, as a program writing to the console device
    // sees it: CR, LF, and a printable character with wrap.
    void carriage_return();
    void line_feed();
    void put_char(char c);

    Damage take_damage();
    void mark_all_damaged();

private:
    void end_line();
    void scroll_up();
    void resolve_pending_wrap();
    void damage_row(int row);
    Cell& cell(int row, int col);

    int rows_;
    int cols_;
    int row_ = 1;
    int col_ = 1;
    std::vector<Cell> cells_;
    Damage damage_;
};

}  // namespace halvm
