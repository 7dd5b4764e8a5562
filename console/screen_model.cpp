#include "console/screen_model.h"

#include <algorithm>
#include <cstddef>

namespace halvm {

ScreenModel::ScreenModel(int rows, int cols)
    : rows_(rows),
      cols_(cols),
      cell_count_(static_cast<std::size_t>(rows * cols)),
      cells_(new Cell[cell_count_]),
      spans_(new Span[static_cast<std::size_t>(rows)]()) {
    fill_cells(cells_.get(), cell_count_, kBlankCell);
}

int ScreenModel::accepted_rows(int terminal_rows) {
    return (terminal_rows == 43 || terminal_rows == 50) ? terminal_rows : 25;
}

int ScreenModel::accepted_cols(int terminal_cols) {
    return terminal_cols == 40 ? 40 : 80;
}

void ScreenModel::clear() {
    fill_cells(cells_.get(), cell_count_, kBlankCell);
    at_ = {1, 1};
    // The erase covers every row: what was written before it needs no span.
    damage_.cleared = true;
    damage_.rows = 0;
}

// Rows 2..R-1 move up to 1..R-2; row R-1 becomes blank; row R stays.
void ScreenModel::scroll_up() {
    const int last = rows_ - 1;
    auto row_begin = [&](int r) { return cells_.get() + (r - 1) * cols_; };
    std::copy(row_begin(2), row_begin(last + 1), row_begin(1));
    fill_cells(&cell(last, 1), static_cast<std::size_t>(cols_), kBlankCell);
    for (int r = 1; r <= last; ++r) damage(r, 1, cols_);
}

void ScreenModel::write_output(std::string_view bytes) {
    for (char c : bytes) {
        if (c == '\r')
            carriage_return();
        else if (c == '\n')
            line_feed();
        else
            put_char(c);
    }
}

// A character that went into column C has already moved a teletype to the
// next row, so CR and LF act from there.
void ScreenModel::carriage_return() {
    resolve_pending_wrap();
    at_.col = 1;
}

void ScreenModel::line_feed() {
    resolve_pending_wrap();
    const int col = at_.col;
    end_line();
    at_.col = col;
}

void ScreenModel::resolve_pending_wrap() {
    if (at_.col > cols_) end_line();
}

void ScreenModel::put_char(char c) {
    resolve_pending_wrap();
    cell(at_.row, at_.col) = printable(c);
    damage(at_.row, at_.col, at_.col);
    ++at_.col;
}

}  // namespace halvm
