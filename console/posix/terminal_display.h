#pragma once
// Draws the screen model on a VT/ECMA-48 terminal. It keeps a copy of what
// the terminal shows and where the terminal's cursor stands and, after each
// console operation, sends only the cells that changed, reaching each with
// the cheapest cursor move, in one write(). The model is the source of
// truth: the whole screen can be drawn again from it at any time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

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

    // Sends what the model's damage says changed. The first call also saves
    // the terminal's cursor and attributes, puts in force the character set
    // and modes the drawing relies on, hides the cursor and sets the
    // colour, even when nothing changed, and blanks a terminal whose size is
    // not the grid's. The end bytes follow the model's cursor.
    void present(ScreenModel& model);

    // Everything again, as if the terminal had lost what it showed (a
    // resize).
    void repaint(ScreenModel& model);
    void set_terminal_size(int term_rows, int term_cols);

    // The bytes that end the screen for this cursor: the attributes reset,
    // then the saved cursor and attributes back, the cursor at (row, col)
    // kept within the terminal, the cursor shown. Into `buf`, allocating
    // nothing; returns the length. The cursor goes by an absolute move: a
    // signal may come in the middle of a write, when where the terminal's
    // cursor stands is not known.
    std::size_t format_end(char* buf, std::size_t cap, int row, int col) const;
    // Whether the terminal has been drawn on, or its key modes switched,
    // and not yet handed back.
    bool needs_end() const { return active() && !finished_ && (started_ || modes_on_); }

    // The end bytes (end_bytes.h) follow the console's cursor: every
    // operation here that draws keeps them in step, and so does this one,
    // for a cursor moved without drawing.
    void cursor_placed(const ScreenModel& model) {
        const CursorAt at{model.cursor_row(), model.cursor_col()};
        end_.place(at, movable(at));
    }
    // A line that fits its row, on a display that shows everything else
    // already (every marker frame): the model takes it and its cells are
    // drawn at once, with no damage recorded or taken; the end bytes follow
    // the cursor. False, with nothing done, in every other case, which
    // write_line and present() take.
    bool draw_line_now(ScreenModel& model, std::string_view text) {
        if (!in_step_ || !model.fits_in_row(text)) return false;
        draw_line(model, text);
        return true;
    }
    // A move of the cursor on a display in step: the model moves and the end
    // bytes follow, and nothing is sent (the cursor is hidden). False, with
    // nothing done, where the move is off the screen or the display is not
    // in step.
    bool place_cursor_now(ScreenModel& model, int row, int col) {
        if (!in_step_ || !model.move_cursor(row, col)) return false;
        end_.place({row, col}, col <= shown_cols_);
        return true;
    }
    // Whether a move to (row, col) has nothing to do (EndBytes::settled_at).
    bool settled_at(int row, int col) const { return end_.settled_at(row, col); }
    // The end bytes made again for the console's cursor, whatever was kept.
    void renew_end(const ScreenModel& model) { renew_end_at({model.cursor_row(), model.cursor_col()}); }

    // The end bytes have been sent: nothing more is drawn until retake().
    // Where the terminal's cursor is, is no longer known.
    void handed_back() {
        finished_ = true;
        note_state();
        modes_on_ = false;
        at_ = {};
        renew_end_at(end_.console_at());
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
        renew_end_at(end_.console_at());
    }
    // On now, without drawing (halvm-keys); once only.
    void hold_key_modes();

private:
    void begin_output(const ScreenModel& model, bool save);
    void flush_taking_over();
    void draw_all(ScreenModel& model, bool save);
    void erase_all(const ScreenModel& model);
    void present_in_full(const ScreenModel& model, Damage damage);
    void draw_rows(const ScreenModel& model, std::uint64_t rows);
    void draw_span(const ScreenModel& model, int row, int first, int last);
    void draw_run(int row, int col, const Cell* cells, int n);
    void draw_line(ScreenModel& model, std::string_view text);
    std::size_t put_cell_at(std::size_t len, int row, int col, char ch);
    void send(std::size_t len);
    void draw_whole_row(const ScreenModel& model, int row);
    void move_to(int row, int col);
    void add(const char* s, std::size_t n);
    void flush();
    void write_rest(ssize_t written, std::size_t n);
    EndBytes::Form end_form(char (&head)[EndBytes::kMaxBytes]) const;
    void renew_end_at(CursorAt at);
    // Whether a move to `at` may be skipped once the end is placed there:
    // the column may stand one past the last after raw output, and a move
    // before the first screen operation is that operation.
    bool movable(CursorAt at) const { return in_step_ && at.col <= shown_cols_; }
    // Keeps in_step_ as the three flags say.
    void note_state() { in_step_ = active() && started_ && !finished_; }

    int fd_ = -1;
    int term_rows_ = 0;
    int term_cols_ = 0;
    DisplayTraits traits_;
    bool started_ = false;  // the first screen operation has reached the terminal
    bool finished_ = false;
    // Drawing, started and not handed back: what the frame's path tests,
    // as one flag.
    bool in_step_ = false;
    KeyModes key_modes_;
    bool modes_held_ = false;  // switched on without drawing (hold_key_modes)
    bool modes_on_ = false;    // sent on, and not given back since
    EndBytes end_;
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

// Every marker frame: inline into the wait's loop. In step the buffer is
// empty (each operation sends all it adds before it returns), and the
// bytes go out in one write().
inline void TerminalDisplay::draw_line(ScreenModel& model, std::string_view text) {
    const int row = model.cursor_row();
    const int col = model.cursor_col();
    draw_run(row, col, model.write_line_in_row(text), static_cast<int>(text.size()));
    if (out_len_ != 0) send(out_len_);
    // The line's end: column 1 of the next row, where a move may be skipped.
    end_.place({row + 1, 1}, true);
}

// The `n` cells from `cells` that differ from what the terminal shows at
// row `row` from column `col`, clipped to the terminal. The room for a
// whole row of moved cells is made once, and the buffer's end is kept in a
// local across the row.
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

// One cell into a buffer known to have room, `len` bytes in; returns the
// new length. The cheapest move to it: the next cell or the one before it
// cost nothing or a backspace; any other goes through the move builder,
// kept out of line. A VT terminal that has written its last column defers
// the wrap: where its cursor is then depends on what comes next, so it
// counts as not known.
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

// The buffer's first `len` bytes, in one write() where the terminal takes
// them at once; write_all() does the rest (a signal, a short write, a
// descriptor left non-blocking).
inline void TerminalDisplay::send(std::size_t len) {
    out_len_ = 0;
    const ssize_t w = sys_io().write(fd_, out_.get(), len);
    if (w != static_cast<ssize_t>(len)) [[unlikely]]
        write_rest(w, len);
}

}  // namespace halvm
