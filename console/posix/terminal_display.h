#pragma once
// Draws the screen model on a VT/ECMA-48 terminal. It keeps a copy of what
// the terminal shows and where the terminal's cursor stands and, after each
// console operation, sends only the cells that changed, reaching each with
// the cheapest cursor move, in one write(). The model is the source of
// truth: the whole screen can be drawn again from it at any time.

#include <sys/types.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "console/posix/end_bytes.h"
#include "console/posix/sys_io.h"
#include "console/screen_model.h"
#include "console/terminal/cursor_moves.h"
#include "console/terminal/key_modes.h"
#include "console/terminal/take_over.h"

namespace halvm {

// What the display may rely on, decided once at start.
struct DisplayTraits {
    // Erasing fills with the current background (terminfo's bce): the
    // erase alone blanks the grid grey on black. Without it the erase
    // leaves the terminal's own colours and the grid's blanks are sent.
    bool background_erase = false;
    CursorRules rules;
    // What the take-over sends after the save, and the end gives back, for
    // this terminal.
    TakeOver take_over = kPlainTakeOver;
};

class TerminalDisplay {
public:
    // `fd` is where the sequences go, or -1 when there is no terminal to
    // draw on. `term_rows` and `term_cols` are the terminal's own size;
    // cells of the grid outside it are kept in the model and not drawn.
    void start(int fd, int term_rows, int term_cols, DisplayTraits traits = {});
    bool active() const { return fd_ >= 0; }
    // The terminal it draws on, which it alone keeps; -1 for none.
    int fd() const { return fd_; }
    // No screen operation has reached the terminal yet.
    bool awaits_first_operation() const { return active() && !started_; }

    // Sends what the model's damage says changed, in one write(); nothing
    // when nothing did. The first call is the take-over (take_over.h): it
    // also hides the cursor and sets the colour, even when nothing changed,
    // and blanks a terminal whose size is not the grid's. Every call places
    // the end bytes at the model's cursor.
    void present(ScreenModel& model) {
        if (!started_ || model.damaged()) draw(model);
        place_end(model.cursor());
    }
    // What a move does here: it writes no cell and the cursor is hidden, so
    // only a first operation draws (the take-over); the end bytes are placed
    // at the model's cursor.
    void cursor_moved(ScreenModel& model) {
        if (!started_) draw(model);
        place_end(model.cursor());
    }
    // Whether a move to (row, col) has nothing to do here: the console's
    // cursor stands there already, placed where place_end's rule allows it.
    bool move_is_free(int row, int col) const { return EndBytes::settled_at({row, col}); }

    // Everything again, as if the terminal had lost what it showed (a
    // resize).
    void repaint(ScreenModel& model);
    void set_terminal_size(int term_rows, int term_cols);

    // The bytes that end the screen for this cursor: the key modes and the
    // take-over given back, the cursor at (row, col) kept within the
    // terminal, the cursor shown. Into `buf`, allocating nothing; returns
    // the length. The cursor goes by an absolute move: a
    // signal may come in the middle of a write, when where the terminal's
    // cursor stands is not known.
    std::size_t format_end(char* buf, std::size_t cap, int row, int col) const;
    // Whether the terminal has been drawn on, or its key modes switched,
    // and not yet handed back.
    bool needs_end() const { return active() && !finished_ && (started_ || modes_on_); }

    // The end bytes made again for the console's cursor, whatever was kept.
    void renew_end(const ScreenModel& model) { renew_end_at(model.cursor()); }

    // The end bytes have been sent: nothing more is drawn until retake().
    // Where the terminal's cursor is, is no longer known.
    void handed_back() {
        finished_ = true;
        modes_on_ = false;
        at_ = {};
        renew_end_at(EndBytes::console_at());
    }

    // Drawing again after the terminal was handed back (a stop, then a
    // continue): what the terminal has then is saved again, when
    // `save_again`, and everything is drawn again.
    void retake(ScreenModel& model, bool save_again);

    // The terminal's key modes: switched on with the first screen operation
    // (or by hold_key_modes), given back first in the end bytes, and
    // switched on again wherever the terminal's state is saved again.
    void set_key_modes(KeyModes modes) {
        key_modes_ = modes;
        renew_end_at(EndBytes::console_at());
    }
    // On now, without drawing (halvm-keys); once only.
    void hold_key_modes();

private:
    void begin_output(const ScreenModel& model, bool save);
    void flush_taking_over();
    void draw_all(ScreenModel& model, bool save);
    void erase_all(const ScreenModel& model);
    void draw(ScreenModel& model);
    void draw_in_full(const ScreenModel& model, Damage damage);
    void draw_rows(const ScreenModel& model, std::uint64_t rows);
    void draw_span(const ScreenModel& model, int row, int first, int last);
    void draw_run(int row, int col, const Cell* cells, int n);
    std::size_t put_cell_at(std::size_t len, int row, int col, char ch);
    void send(std::size_t len);
    void draw_whole_row(const ScreenModel& model, int row);
    void move_to(int row, int col);
    void add(const char* s, std::size_t n);
    void flush();
    void write_rest(ssize_t written, std::size_t n);
    EndBytes::Form end_form(char (&head)[EndBytes::kMaxBytes]) const;
    void renew_end_at(CursorAt at);
    // The end bytes placed at the console's cursor `at`, with the one rule
    // for when a move back there has nothing to do: the terminal is taken
    // over and not handed back (a move before the first operation is the
    // take-over), and `at` is on the grid (raw output may leave the column
    // one past the last, and a move there is off the screen). Whatever
    // renews the end (a resize, a retake, the key modes) lets the next move
    // through.
    void place_end(CursorAt at) { EndBytes::place(at, started_ && !finished_ && at.col <= shown_cols_); }

    int fd_ = -1;
    int term_rows_ = 0;
    int term_cols_ = 0;
    DisplayTraits traits_;
    bool started_ = false;  // the first screen operation has reached the terminal
    bool finished_ = false;  // handed back, and not taken again since
    KeyModes key_modes_;
    bool modes_held_ = false;  // switched on without drawing (hold_key_modes)
    bool modes_on_ = false;    // sent on, and not given back since
    std::unique_ptr<Cell[]> shown_;  // what the terminal shows of the grid
    int shown_cols_ = 0;
    CursorAt at_;              // the terminal's cursor, when known
    // The console's cursor at a take-over whose bytes wait in the buffer:
    // the next flush is that take-over's. Row 0 for none.
    CursorAt take_over_at_{0, 0};
    std::unique_ptr<char[]> out_;
    std::size_t out_cap_ = 0;
    std::size_t out_len_ = 0;
};

// The frame's path, inline into the console's operations: the rows the
// model's damage names, drawn and sent. The first operation and a clear
// (draw_in_full), a move the builder makes (move_to) and a short write
// (write_rest) are out of line.

// Most writes to a terminal take everything at once; write_all() does the
// rest (a signal, a short write, a descriptor left non-blocking).
inline void TerminalDisplay::flush() {
    if (take_over_at_.known()) [[unlikely]] {
        flush_taking_over();
        return;
    }
    if (out_len_ != 0) send(out_len_);
}

// The buffer's first `len` bytes, in one write() where the terminal takes
// them at once; write_all() does the rest (a signal, a short write, a
// descriptor left non-blocking).
inline void TerminalDisplay::send(std::size_t len) {
    out_len_ = 0;
    const ssize_t w = sys_io().write(fd_, out_.get(), len);
    if (w != static_cast<ssize_t>(len)) [[unlikely]]
        write_rest(w, len);
}

// One cell into a buffer known to have room, `len` bytes in; returns the
// new length. The cheapest move to it: the next cell or the one before it
// cost nothing or a backspace; any other goes through the move builder. A
// VT terminal that has written its last column defers the wrap: where its
// cursor is then depends on what comes next, so it counts as not known.
inline std::size_t TerminalDisplay::put_cell_at(std::size_t len, int row, int col, char ch) {
    char* const out = out_.get();
    if (at_.row != row || at_.col != col) {
        if (at_.row == row && at_.col == col + 1) {
            out[len++] = '\b';
        } else {
            out_len_ = len;
            move_to(row, col);
            len = out_len_;
        }
    }
    out[len++] = ch;
    at_ = col < term_cols_ ? CursorAt{row, col + 1} : CursorAt{};
    return len;
}

// The `n` cells from `cells` that differ from what the terminal shows at
// row `row` from column `col`, clipped to the terminal. The room for a
// whole row of moved cells is made once.
inline void TerminalDisplay::draw_run(int row, int col, const Cell* cells, int n) {
    if (row > term_rows_) return;
    n = std::min(n, term_cols_ - col + 1);
    if (out_len_ + static_cast<std::size_t>(kMaxGridCols) * (kMaxMoveBytes + 1) > out_cap_) flush();
    Cell* const shown = &shown_[static_cast<std::size_t>((row - 1) * shown_cols_ + (col - 1))];
    std::size_t len = out_len_;
    for (int i = 0; i < n; ++i) {
        if (shown[i] == cells[i]) continue;
        len = put_cell_at(len, row, col + i, cells[i].ch);
        shown[i] = cells[i];  // after the move to it, which may step over what is shown
    }
    out_len_ = len;
}

// The cells of columns first..last that differ from what the terminal
// shows.
inline void TerminalDisplay::draw_span(const ScreenModel& model, int row, int first, int last) {
    draw_run(row, first, &model.at(row, first), last - first + 1);
}

inline void TerminalDisplay::draw_rows(const ScreenModel& model, std::uint64_t rows) {
    for (; rows != 0; rows &= rows - 1) {
        const int r = std::countr_zero(rows) + 1;
        const Span s = model.dirty_span(r);
        draw_span(model, r, s.first, s.last);
    }
}

// What present() draws: on a started display the rows that changed, else
// (the first operation, a clear) everything that needs it.
inline void TerminalDisplay::draw(ScreenModel& model) {
    const Damage damage = model.take_damage();
    if (started_ && !damage.cleared) [[likely]] {
        draw_rows(model, damage.rows);
        flush();
    } else if (active()) {
        draw_in_full(model, damage);
    }
}

}  // namespace halvm
