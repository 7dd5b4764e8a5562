#include "console/win32/console_display.h"

#include <algorithm>

namespace halvm {

namespace {

// The model scrolls one row per line end; one operation makes a few at most.
constexpr int kMaxScrollSearch = 4;

bool same_cells(const Cell* a, const Cell* b, int n) { return std::equal(a, a + n, b); }

}  // namespace

ConsoleDisplay::~ConsoleDisplay() {
    if (opened_ != nullptr) ::CloseHandle(opened_);
}

bool ConsoleDisplay::start(HANDLE h) {
    if (take(h)) return true;
    opened_ = ::CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    if (opened_ == INVALID_HANDLE_VALUE) opened_ = nullptr;
    return take(opened_);
}

bool ConsoleDisplay::take(HANDLE h) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (h == nullptr || h == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(h, &info)) return false;
    h_ = h;
    left_ = info.srWindow.Left;
    top_ = info.srWindow.Top;
    win_cols_ = info.srWindow.Right - info.srWindow.Left + 1;
    win_rows_ = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (!::GetConsoleCursorInfo(h, &found_cursor_)) found_cursor_ = {25, TRUE};
    return true;
}

COORD ConsoleDisplay::at(int row, int col) const {
    return {static_cast<SHORT>(left_ + col - 1), static_cast<SHORT>(top_ + row - 1)};
}

const Cell* ConsoleDisplay::shown_row(int row) const {
    return &shown_[static_cast<std::size_t>((row - 1) * shown_cols_)];
}

Cell* ConsoleDisplay::shown_row(int row) { return &shown_[static_cast<std::size_t>((row - 1) * shown_cols_)]; }

// The whole window, also where it is larger than the grid.
void ConsoleDisplay::blank_window() {
    DWORD done = 0;
    for (int r = 1; r <= win_rows_; ++r) {
        ::FillConsoleOutputCharacterA(h_, ' ', static_cast<DWORD>(win_cols_), at(r, 1), &done);
        ::FillConsoleOutputAttribute(h_, kGreyOnBlack, static_cast<DWORD>(win_cols_), at(r, 1), &done);
    }
    std::fill(shown_.begin(), shown_.end(), kBlankCell);
}

// When the model's scrolling area is what the buffer shows moved up by k
// rows, the buffer is scrolled by k: rows 1 to R-1 within a clip rectangle,
// so the bottom row never moves, and the rows left behind get blanks.
bool ConsoleDisplay::scroll_to_match(const ScreenModel& model) {
    const int last = model.rows() - 1;
    const int cols = model.cols();
    if (win_rows_ < model.rows() || win_cols_ < cols) return false;
    if (same_cells(shown_row(1), &model.at(1, 1), cols)) return false;
    for (int k = 1; k <= kMaxScrollSearch && k < last; ++k) {
        bool match = true;
        for (int r = 1; r + k <= last && match; ++r)
            match = same_cells(shown_row(r + k), &model.at(r, 1), cols);
        if (!match) continue;
        const SMALL_RECT source{at(1 + k, 1).X, at(1 + k, 1).Y, at(last, cols).X, at(last, cols).Y};
        const SMALL_RECT clip{at(1, 1).X, at(1, 1).Y, at(last, cols).X, at(last, cols).Y};
        CHAR_INFO fill{};
        fill.Char.AsciiChar = ' ';
        fill.Attributes = kGreyOnBlack;
        ::ScrollConsoleScreenBufferA(h_, &source, &clip, at(1, 1), &fill);
        std::copy(shown_row(1 + k), shown_row(last + 1), shown_row(1));
        std::fill(shown_row(last + 1 - k), shown_row(last + 1), kBlankCell);
        return true;
    }
    return false;
}

// The run of cells between the first and the last that differ from what
// the buffer shows, clipped to the window.
void ConsoleDisplay::draw_row(const ScreenModel& model, int row) {
    if (row > win_rows_) return;
    const int last_col = std::min(model.cols(), win_cols_);
    Cell* shown = shown_row(row);
    const Cell* wanted = &model.at(row, 1);
    int first = 0;
    while (first < last_col && shown[first] == wanted[first]) ++first;
    if (first == last_col) return;
    int last = last_col - 1;
    while (shown[last] == wanted[last]) --last;
    const auto n = static_cast<DWORD>(last - first + 1);
    bool colour_known = true;
    run_.clear();
    for (int c = first; c <= last; ++c) {
        run_.push_back(wanted[c].ch);
        colour_known = colour_known && shown[c].colour == wanted[c].colour;
        shown[c] = wanted[c];
    }
    DWORD done = 0;
    ::WriteConsoleOutputCharacterA(h_, run_.data(), n, at(row, first + 1), &done);
    if (!colour_known) ::FillConsoleOutputAttribute(h_, kGreyOnBlack, n, at(row, first + 1), &done);
}

void ConsoleDisplay::present(ScreenModel& model) {
    draw(model);
    settle(model.cursor());
}

void ConsoleDisplay::draw(ScreenModel& model) {
    const Damage damage = model.take_damage();
    if (!active() || finished_) return;
    if (started_ && !damage.any()) return;
    bool blank = damage.cleared;
    if (!started_) {
        CONSOLE_CURSOR_INFO hidden = found_cursor_;
        hidden.bVisible = FALSE;
        ::SetConsoleCursorInfo(h_, &hidden);
        started_ = true;
        shown_cols_ = model.cols();
        shown_.assign(static_cast<std::size_t>(model.rows() * model.cols()), kUnknownCell);
        run_.reserve(static_cast<std::size_t>(model.cols()));
        // Nothing of what the window showed stays beside or below the grid.
        if (win_rows_ != model.rows() || win_cols_ != model.cols()) blank = true;
    }
    if (blank) blank_window();
    else if (damage.rows & 1) scroll_to_match(model);
    for (int r = 1; r <= model.rows(); ++r)
        if (blank || (damage.rows >> (r - 1)) & 1) draw_row(model, r);
}

void ConsoleDisplay::finish(const ScreenModel& model) {
    if (!needs_end()) return;
    finished_ = true;
    settle(model.cursor());
    const int row = std::clamp(model.cursor_row(), 1, win_rows_);
    const int col = std::clamp(model.cursor_col(), 1, win_cols_);
    ::SetConsoleCursorPosition(h_, at(row, col));
    ::SetConsoleCursorInfo(h_, &found_cursor_);
}

}  // namespace halvm
