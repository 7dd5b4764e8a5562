#pragma once
// Draws the screen model on a VT/ECMA-48 terminal. It keeps a copy of what
// the terminal shows and, after each console operation, sends only the
// cells that changed, in one write(). The model is the source of truth: the
// whole screen can be drawn again from it at any time.

#include <string>
#include <vector>

#include "console/screen_model.h"

namespace halvm {

class TerminalDisplay {
public:
    // `fd` is where the sequences go, or -1 when there is no terminal to
    // draw on. `term_rows` and `term_cols` are the terminal's own size;
    // cells of the grid outside it are kept in the model and not drawn.
    void start(int fd, int term_rows, int term_cols);
    bool active() const { return fd_ >= 0; }
    // No screen operation has reached the terminal yet.
    bool awaits_first_operation() const { return active() && !started_; }

    // Sends what the model's damage says changed. The first call also hides
    // the cursor and sets the colour, even when nothing changed, and blanks a
    // terminal whose size is not the grid's.
    void present(ScreenModel& model);

    // Everything again, as if the terminal had lost what it showed.
    void repaint(ScreenModel& model);
    void set_terminal_size(int term_rows, int term_cols);

    // End step: cursor shown at the console's cursor, attributes reset.
    // Nothing is sent when no screen operation ever reached the terminal.
    void finish(const ScreenModel& model);
    // Writes into `buf` the bytes finish() would send for this cursor;
    // allocates nothing, so a signal handler may use it. Returns the length.
    std::size_t format_end(char* buf, std::size_t cap, int row, int col) const;
    bool needs_end() const { return active() && started_ && !finished_; }

    // Brings the terminal back to drawing after finish() (stop, continue).
    void resume(ScreenModel& model);

private:
    void begin_output();
    void draw_row(const ScreenModel& model, int row);
    void move_to(int row, int col);
    void flush();

    int fd_ = -1;
    int term_rows_ = 0;
    int term_cols_ = 0;
    bool started_ = false;  // the first screen operation has reached the terminal
    bool finished_ = false;
    std::vector<Cell> shown_;  // what the terminal shows of the grid
    int shown_cols_ = 0;
    std::string out_;
};

}  // namespace halvm
