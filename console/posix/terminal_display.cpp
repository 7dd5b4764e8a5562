#include "console/posix/terminal_display.h"

#include <sys/types.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

#include "console/posix/sys_io.h"

namespace halvm {

namespace {

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
// Reset first so no attribute of the shell's survives, then grey on black.
constexpr std::string_view kGreyOnBlackSgr = "\x1b[0;37;40m";
constexpr std::string_view kHomeAndEraseAll = "\x1b[H\x1b[2J";

// A blank in the terminal's own colours, as an erase without bce leaves it.
constexpr Cell kTerminalBlank{' ', 0xFE};

constexpr std::size_t kShownCells = static_cast<std::size_t>(kMaxGridRows) * kMaxGridCols;
// A whole grid drawn cell by cell fits without a flush in between.
constexpr std::size_t kOutBytes =
    64 + static_cast<std::size_t>(kMaxGridRows) * (kMaxGridCols + kMaxMoveBytes) * 2;

}  // namespace

// A row of cells, each behind a move, fits an empty buffer (draw_run).
static_assert(kOutBytes >= static_cast<std::size_t>(kMaxGridCols) * (kMaxMoveBytes + 1));

// Everything the display will need is allocated here, before any output.
void TerminalDisplay::start(int fd, int term_rows, int term_cols, DisplayTraits traits) {
    fd_ = fd;
    term_rows_ = term_rows;
    term_cols_ = term_cols;
    traits_ = traits;
    shown_.reset(new Cell[kShownCells]);
    fill_cells(shown_.get(), kShownCells, kUnknownCell);
    out_.reset(new char[kOutBytes]);  // written before it is read
    out_cap_ = kOutBytes;
    out_len_ = 0;
    EndBytes::place({1, 1});
}

void TerminalDisplay::set_terminal_size(int term_rows, int term_cols) {
    term_rows_ = term_rows;
    term_cols_ = term_cols;
    renew_end_at(EndBytes::console_at());
}

void TerminalDisplay::write_rest(ssize_t written, std::size_t n) {
    const std::size_t done = written > 0 ? static_cast<std::size_t>(written) : 0;
    write_all(fd_, out_.get() + done, n - done);
}

void TerminalDisplay::add(const char* s, std::size_t n) {
    if (out_len_ + n > out_cap_) flush();
    std::copy(s, s + n, out_.get() + out_len_);
    out_len_ += n;
}

// With `save` a take-over: the write that carries its head (the modes on,
// the save, the drawing's state, the hidden cursor, the colour) goes only
// once the bytes that undo it are in place (flush_taking_over).
void TerminalDisplay::begin_output(const ScreenModel& model, bool save) {
    if (save && !modes_on_ && !key_modes_.on.empty()) {
        add(key_modes_.on.data(), key_modes_.on.size());
        modes_on_ = true;
    }
    if (save) {
        const std::string_view take_over = traits_.take_over.put();
        add(take_over.data(), take_over.size());
    }
    add(kHideCursor.data(), kHideCursor.size());
    add(kGreyOnBlackSgr.data(), kGreyOnBlackSgr.size());
    shown_cols_ = model.cols();
    started_ = true;
    if (save) take_over_at_ = {model.cursor_row(), model.cursor_col()};
}

// The write of a take-over (EndBytes::take_over): the end bytes for the
// state as it will be once all of the buffer is sent, for the console's
// cursor at the take-over.
void TerminalDisplay::flush_taking_over() {
    char head[EndBytes::kMaxBytes];
    const CursorAt at = take_over_at_;
    take_over_at_ = {};
    EndBytes::take_over(end_form(head), at, [this] { flush(); });
}

// Blanks the whole terminal, also where it is larger than the grid. Without
// background-colour erase the terminal blanks in its own colours, so the
// grid's blanks are then sent as grey-on-black spaces all the same.
void TerminalDisplay::erase_all(const ScreenModel& model) {
    add(kHomeAndEraseAll.data(), kHomeAndEraseAll.size());
    at_ = {1, 1};
    const Cell blank = traits_.background_erase ? kBlankCell : kTerminalBlank;
    fill_cells(shown_.get(), static_cast<std::size_t>(model.rows() * model.cols()), blank);
    if (traits_.background_erase) return;
    for (int r = 1; r <= model.rows(); ++r) draw_whole_row(model, r);
}

// A whole row where the terminal shows nothing of the grid (after an erase
// without bce, or when it is not known): every cell differs, so they go
// as one run behind one move.
void TerminalDisplay::draw_whole_row(const ScreenModel& model, int row) {
    if (row > term_rows_) return;
    const int n = std::min(model.cols(), term_cols_);
    const Cell* wanted = &model.at(row, 1);
    if (out_len_ + kMaxMoveBytes + static_cast<std::size_t>(n) > out_cap_) flush();
    if (at_.row != row || at_.col != 1) move_to(row, 1);
    for (int c = 0; c < n; ++c) out_[out_len_++] = wanted[c].ch;
    std::memcpy(&shown_[static_cast<std::size_t>((row - 1) * shown_cols_)], wanted,
                static_cast<std::size_t>(n) * sizeof(Cell));
    at_ = n < term_cols_ ? CursorAt{row, n + 1} : CursorAt{};
}

void TerminalDisplay::move_to(int row, int col) {
    const Cell* row_shown = at_.row == row ? &shown_[static_cast<std::size_t>((row - 1) * shown_cols_)] : nullptr;
    out_len_ += cursor_move(out_.get() + out_len_, at_, {row, col}, traits_.rules, row_shown);
}

// The first operation, which also hides the cursor when it changes no
// cell, and a clear.
void TerminalDisplay::draw_in_full(const ScreenModel& model, Damage damage) {
    bool erase = damage.cleared;
    const bool first = !started_;
    if (first) {
        begin_output(model, true);  // shown_ holds kUnknownCell since start()
        // A terminal of a size the console does not take is blanked whole,
        // so nothing of the shell's stays beside or below the grid.
        if (term_rows_ != model.rows() || term_cols_ != model.cols()) erase = true;
    }
    if (erase) erase_all(model);
    // Before any erase the terminal's rows are not known: a row the first
    // operation writes is drawn whole.
    if (first && !erase) {
        for (std::uint64_t rows = damage.rows; rows != 0; rows &= rows - 1)
            draw_whole_row(model, std::countr_zero(rows) + 1);
    } else {
        draw_rows(model, damage.rows);
    }
    flush();
}

// After the end only retake() draws again: a repaint then would hide the
// cursor that the end has shown.
void TerminalDisplay::repaint(ScreenModel& model) {
    if (!active()) return;
    if (started_ && !finished_) draw_all(model, false);
    renew_end(model);
}

void TerminalDisplay::retake(ScreenModel& model, bool save_again) {
    if (!active()) return;
    // Given back, the key modes go on again with the saving.
    if (save_again) modes_on_ = false;
    if (!started_) {
        if (save_again && modes_held_) hold_key_modes();
    } else {
        finished_ = false;
        draw_all(model, save_again);
    }
    renew_end(model);
}

void TerminalDisplay::hold_key_modes() {
    modes_held_ = true;
    if (!active() || modes_on_ || key_modes_.on.empty()) return;
    modes_on_ = true;
    finished_ = false;
    add(key_modes_.on.data(), key_modes_.on.size());
    // Nothing drawn: the end bytes are the modes' own, wherever the cursor.
    take_over_at_ = EndBytes::console_at();
    flush();
}

void TerminalDisplay::draw_all(ScreenModel& model, bool save) {
    fill_cells(shown_.get(), kShownCells, kUnknownCell);
    at_ = {};
    begin_output(model, save);
    model.take_damage();
    for (int r = 1; r <= model.rows(); ++r) draw_whole_row(model, r);
    flush();
}

// The key modes given back; where the screen was drawn on, the take-over's
// rows given back (take_over.h: the attributes reset, DECRC, which moves the
// cursor too); then the cursor to the console's cursor, by CUP with the
// fewest digits, and shown. Whether it was shown at
// start cannot be asked without a reply to wait for, so it always is.
EndBytes::Form TerminalDisplay::end_form(char (&head)[EndBytes::kMaxBytes]) const {
    std::size_t n = 0;
    auto put = [&](std::string_view s) { n += s.copy(head + n, EndBytes::kMaxBytes - n); };
    if (modes_on_) put(key_modes_.off);
    // Only the modes were switched (nothing drawn): nothing else to give back.
    if (!started_ && modes_on_) return {{head, n}, {}, 0, 0};
    put(traits_.take_over.give_back());
    return {{head, n}, kShowCursor, std::max(term_rows_, 1), std::max(term_cols_, 1)};
}

std::size_t TerminalDisplay::format_end(char* buf, std::size_t cap, int row, int col) const {
    char head[EndBytes::kMaxBytes];
    return EndBytes::compose(end_form(head), {row, col}, buf, cap);
}

// An inactive display has nothing to end, and publishes nothing.
void TerminalDisplay::renew_end_at(CursorAt at) {
    if (!active()) return;
    char head[EndBytes::kMaxBytes];
    EndBytes::renew(needs_end() ? end_form(head) : EndBytes::Form{}, at);
}

}  // namespace halvm
