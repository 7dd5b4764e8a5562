#include "console/screen_model.h"

#include <algorithm>

namespace halvm {

ScreenModel::ScreenModel(int rows, int cols)
    : rows_(rows), cols_(cols), cells_(static_cast<std::size_t>(rows * cols)) {}

int ScreenModel::accepted_rows(int terminal_rows) {
    return (terminal_rows == 43 || terminal_rows == 50) ? terminal_rows : 25;
}

int ScreenModel::accepted_cols(int terminal_cols) {
    return terminal_cols == 40 ? 40 : 80;
}

Cell& ScreenModel::cell(int row, int col) {
    return cells_[static_cast<std::size_t>((row - 1) * cols_ + (col - 1))];
}

void ScreenModel::damage_row(int row) { damage_.rows |= std::uint64_t{1} << (row - 1); }

void ScreenModel::mark_all_damaged() {
    damage_.rows = rows_ >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << rows_) - 1;
}

Damage ScreenModel::take_damage() {
    Damage d = damage_;
    damage_ = {};
    return d;
}

void ScreenModel::clear() {
    std::fill(cells_.begin(), cells_.end(), Cell{});
    row_ = 1;
    col_ = 1;
    damage_.cleared = true;
}

bool ScreenModel::move_cursor(int row, int col) {
    if (row < 1 || row > rows_ || col < 1 || col > cols_) return false;
    row_ = row;
    col_ = col;
    return true;
}

// Rows 2..R-1 move up to 1..R-2; row R-1 becomes blank; row R stays.
void ScreenModel::scroll_up() {
    const int last = rows_ - 1;
    auto row_begin = [&](int r) { return cells_.begin() + (r - 1) * cols_; };
    std::copy(row_begin(2), row_begin(last + 1), row_begin(1));
    std::fill(row_begin(last), row_begin(last + 1), Cell{});
    for (int r = 1; r <= last; ++r) damage_row(r);
}

// Down one row. From the bottom row the cursor goes back to the last
// scrolling row, and the scrolling area scrolls once.
void ScreenModel::end_line() {
    col_ = 1;
    if (row_ >= rows_ - 1) {
        row_ = rows_ - 1;
        scroll_up();
    } else {
        ++row_;
    }
}

// A character that went into column C has already moved a teletype to the
// next row, so CR and LF act from there.
void ScreenModel::carriage_return() {
    resolve_pending_wrap();
    col_ = 1;
}

void ScreenModel::line_feed() {
    resolve_pending_wrap();
    const int col = col_;
    end_line();
    col_ = col;
}

void ScreenModel::resolve_pending_wrap() {
    if (col_ > cols_) end_line();
}

void ScreenModel::put_char(char c) {
    resolve_pending_wrap();
    const bool printable = c >= 32 && c <= 126;
    cell(row_, col_) = Cell{printable ? c : '?', kGreyOnBlack};
    damage_row(row_);
    ++col_;
}

void ScreenModel::write_line(std::string_view text) {
    const auto room = static_cast<std::size_t>(cols_ - col_ + 1);
    if (col_ != 1 && text.size() > room) end_line();
    for (char c : text) put_char(c);
    // A text that ended in column C leaves the column at C+1; the single
    // line end below takes it to column 1 of the next row.
    end_line();
}

}  // namespace halvm
