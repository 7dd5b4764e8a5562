#include "console/terminal_display.h"

#include <algorithm>
#include <charconv>

#include "console/sys_io.h"

namespace halvm {

namespace {

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
// DECSC and DECRC: the cursor's place, the attributes and the character
// sets, saved at the first operation and given back at the end.
constexpr std::string_view kSaveCursor = "\x1b" "7";
constexpr std::string_view kRestoreCursor = "\x1b" "8";
// Reset first so no attribute of the shell's survives, then grey on black.
constexpr std::string_view kGreyOnBlackSgr = "\x1b[0;37;40m";
constexpr std::string_view kResetSgr = "\x1b[0m";
constexpr std::string_view kHomeAndEraseAll = "\x1b[H\x1b[2J";

void append_number(std::string& s, int n) {
    char buf[12];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    s.append(buf, end);
}

// A cell the terminal can never be showing, so the first draw sends all.
constexpr Cell kUnknown{'\0', 0xFF};

}  // namespace

void TerminalDisplay::start(int fd, int term_rows, int term_cols) {
    fd_ = fd;
    term_rows_ = term_rows;
    term_cols_ = term_cols;
    out_.reserve(16 * 1024);
}

void TerminalDisplay::set_terminal_size(int term_rows, int term_cols) {
    term_rows_ = term_rows;
    term_cols_ = term_cols;
}

void TerminalDisplay::move_to(int row, int col) {
    out_ += "\x1b[";
    append_number(out_, row);
    out_ += ';';
    append_number(out_, col);
    out_ += 'H';
}

void TerminalDisplay::begin_output(bool save) {
    if (save && !modes_on_ && !key_modes_.on.empty()) {
        out_ += key_modes_.on;
        modes_on_ = true;
    }
    if (save) out_ += kSaveCursor;
    out_ += kHideCursor;
    out_ += kGreyOnBlackSgr;
    started_ = true;
}

// Sends the run of cells between the first and the last that differ from
// what the terminal shows, clipped to the terminal.
void TerminalDisplay::draw_row(const ScreenModel& model, int row) {
    if (row > term_rows_) return;
    const int last_col = std::min(model.cols(), term_cols_);
    Cell* shown = &shown_[static_cast<std::size_t>((row - 1) * shown_cols_)];
    const Cell* wanted = &model.at(row, 1);
    int first = 0;
    while (first < last_col && shown[first] == wanted[first]) ++first;
    if (first == last_col) return;
    int last = last_col - 1;
    while (shown[last] == wanted[last]) --last;
    move_to(row, first + 1);
    for (int c = first; c <= last; ++c) {
        out_ += wanted[c].ch;
        shown[c] = wanted[c];
    }
}

void TerminalDisplay::present(ScreenModel& model) {
    const Damage damage = model.take_damage();
    if (!active()) return;
    // The first operation hides the cursor even when it changes no cell.
    if (started_ && !damage.any()) return;
    out_.clear();
    bool erase = damage.cleared;
    if (!started_) {
        begin_output(true);
        shown_cols_ = model.cols();
        shown_.assign(static_cast<std::size_t>(model.rows() * model.cols()), kUnknown);
        // A terminal of a size the console does not take is blanked whole,
        // so nothing of the shell's stays beside or below the grid.
        if (term_rows_ != model.rows() || term_cols_ != model.cols()) erase = true;
    }
    if (erase) {
        // Blanks the whole terminal, also where it is larger than the grid.
        // A terminal without background-colour erase (screen, by default)
        // blanks in its own colours, so the grid's blanks are then sent as
        // grey-on-black spaces all the same.
        out_ += kHomeAndEraseAll;
        std::fill(shown_.begin(), shown_.end(), kUnknown);
    }
    for (int r = 1; r <= model.rows(); ++r)
        if (erase || (damage.rows >> (r - 1)) & 1) draw_row(model, r);
    flush();
}

// After the end only retake() draws again: a repaint then would hide the
// cursor that the end has shown.
void TerminalDisplay::repaint(ScreenModel& model) {
    if (!active() || !started_ || finished_) return;
    draw_all(model, false);
}

void TerminalDisplay::retake(ScreenModel& model, bool save_again) {
    if (!active()) return;
    // Given back, the key modes go on again with the saving.
    if (save_again) modes_on_ = false;
    if (!started_) {
        if (save_again && modes_held_) hold_key_modes();
        return;
    }
    finished_ = false;
    draw_all(model, save_again);
}

void TerminalDisplay::hold_key_modes() {
    modes_held_ = true;
    if (!active() || modes_on_ || key_modes_.on.empty()) return;
    write_all(fd_, key_modes_.on.data(), key_modes_.on.size());
    modes_on_ = true;
    finished_ = false;
}

void TerminalDisplay::draw_all(ScreenModel& model, bool save) {
    std::fill(shown_.begin(), shown_.end(), kUnknown);
    out_.clear();
    begin_output(save);
    model.mark_all_damaged();
    Damage damage = model.take_damage();
    for (int r = 1; r <= model.rows(); ++r)
        if ((damage.rows >> (r - 1)) & 1) draw_row(model, r);
    flush();
}

void TerminalDisplay::flush() {
    if (!out_.empty()) write_all(fd_, out_.data(), out_.size());
    out_.clear();
}

// The key modes given back; where the screen was drawn on, the attributes
// reset, for a terminal that ignores DECRC; DECRC, which moves the cursor
// too, to where it was at the save; then the cursor to the console's
// cursor, and shown. Whether it was shown at start cannot be asked without
// a reply to wait for, so it always is.
std::size_t TerminalDisplay::format_end(char* buf, std::size_t cap, int row, int col) const {
    char* p = buf;
    char* const end = buf + cap;
    auto put = [&](std::string_view s) {
        for (char c : s)
            if (p < end) *p++ = c;
    };
    auto num = [&](int n) {
        auto r = std::to_chars(p, end, n);
        if (r.ec == std::errc{}) p = r.ptr;
    };
    if (modes_on_) put(key_modes_.off);
    // Only the modes were switched (nothing drawn): nothing else to give back.
    if (!started_ && modes_on_) return static_cast<std::size_t>(p - buf);
    put(kResetSgr);
    put(kRestoreCursor);
    put("\x1b[");
    num(std::clamp(row, 1, std::max(term_rows_, 1)));
    put(";");
    num(std::clamp(col, 1, std::max(term_cols_, 1)));
    put("H");
    put(kShowCursor);
    return static_cast<std::size_t>(p - buf);
}

}  // namespace halvm
