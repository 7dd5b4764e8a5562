#pragma once
// Draws the screen model on a Win32 console screen buffer, cell by cell:
// characters and their attribute (light grey on black, 0x07) are written
// into the buffer, never through the console's text output, so no output
// mode or text attribute of the console is touched. It keeps a copy of what
// the buffer shows and writes only the cells that changed; a scroll of the
// model is a scroll of the buffer, clipped so the bottom row stays.

#include <windows.h>

#include <string_view>
#include <vector>

#include "console/screen_model.h"

namespace halvm {

class ConsoleDisplay {
public:
    ConsoleDisplay() = default;
    ConsoleDisplay(const ConsoleDisplay&) = delete;
    ConsoleDisplay& operator=(const ConsoleDisplay&) = delete;
    ~ConsoleDisplay();

    // Draws on `h` when it is a console screen buffer that can be read (a
    // redirected standard output is not), else on the console's own buffer,
    // CONOUT$, which it then holds; takes the window's size and the cursor's
    // shape, and draws nothing. False when there is no console to draw on.
    bool start(HANDLE h);
    bool active() const { return h_ != nullptr; }
    bool awaits_first_operation() const { return active() && !started_; }
    int window_rows() const { return win_rows_; }
    int window_cols() const { return win_cols_; }

    // Writes what changed in the model; nothing when nothing did (a move:
    // the cursor is placed only by the end step). The first call also hides
    // the cursor, and blanks the whole window when its size is not the
    // grid's. Nothing is drawn after finish().
    void present(ScreenModel& model);

    // What a move does here: it writes no cell, so only a first operation
    // draws (the hidden cursor); the cursor is placed by the end step.
    void cursor_moved(ScreenModel& model) { present(model); }
    // Whether a move to (row, col) has nothing to do here: the console's
    // cursor stands there already, settled by the last present() (settle's
    // rule).
    bool move_is_free(int row, int col) const { return settled_.known() && settled_ == CursorAt{row, col}; }
    // Key records are never ambiguous: there are no key modes.
    void hold_key_modes() {}

    // End step: the cursor at the console's cursor, with the shape and
    // visibility found at start. Only when a screen operation reached the
    // buffer; safe to call twice.
    void finish(const ScreenModel& model);
    bool needs_end() const { return active() && started_ && !finished_; }

private:
    void draw(ScreenModel& model);
    // The one rule for when a move back to the console's cursor `at` has
    // nothing to send: the first operation has hidden the cursor, the end
    // has not given it back, and `at` is on the grid (raw output may leave
    // the column one past the last, and a move there is off the screen).
    void settle(CursorAt at) { settled_ = started_ && !finished_ && at.col <= shown_cols_ ? at : CursorAt{}; }
    bool take(HANDLE h);
    void blank_window();
    bool scroll_to_match(const ScreenModel& model);
    void draw_row(const ScreenModel& model, int row);
    COORD at(int row, int col) const;
    const Cell* shown_row(int row) const;
    Cell* shown_row(int row);

    HANDLE h_ = nullptr;
    HANDLE opened_ = nullptr;  // CONOUT$, when it was opened here
    SHORT left_ = 0;  // the window's top left in the buffer: the grid's row 1, column 1
    SHORT top_ = 0;
    int win_rows_ = 25;
    int win_cols_ = 80;
    CONSOLE_CURSOR_INFO found_cursor_{};
    bool started_ = false;
    bool finished_ = false;
    std::vector<Cell> shown_;
    int shown_cols_ = 0;
    std::vector<char> run_;
    // The console's cursor where a move has nothing to do; not known
    // otherwise.
    CursorAt settled_;
};

}  // namespace halvm
