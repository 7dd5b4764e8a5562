#pragma once
// Console is the one interface between the wait utility (and the run-time
// start, halvm-keys) and the system, with a side for each system chosen at
// build time: this file and the files beside it for POSIX terminals,
// console/win32/ for the Win32 console. Both sides share the screen model,
// the PC key codes (pc_keys), the key poll's result and raising a
// run-time error; each has its own display, keyboard, standard streams,
// device-error codes and hand-back. runtime/process.h names what starting
// them takes on each system.
#ifdef _WIN32
#include "console/win32/console.h"
#else
// The text screen and the keyboard as the wait utility uses them.
// Every operation has its whole effect when it returns: nothing is held back.

#include <sys/types.h>

#include <csignal>
#include <optional>
#include <string>
#include <string_view>

#include "console/key_text.h"
#include "console/posix/keyboard.h"
#include "console/screen_model.h"
#include "console/posix/terminal_display.h"

namespace halvm {

namespace detail {
// Noted by signal handlers, acted on at the console's next safe point.
inline volatile std::sig_atomic_t g_resized = 0;
inline volatile std::sig_atomic_t g_continued = 0;
inline volatile std::sig_atomic_t g_noted = 0;  // either of the two
}  // namespace detail

// Where write_line's text goes, fixed at start.
enum class TextTarget {
    display,  // drawn through the screen model
    lines,    // bytes plus CR LF on standard output
};

struct ConsoleFds {
    int in = 0;
    int out = 1;
};

class Console {
public:
    Console() = default;
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    ~Console();

    // Start step: decides whether stdout is the display and stdin the
    // keyboard, takes the screen's size and puts the keyboard in key mode.
    // Draws nothing.
    void start(ConsoleFds fds = {});

    void clear_screen();
    // Off the screen: run-time error 5. Most moves go back to where the
    // cursor already is, a place already accepted, with the end bytes
    // already made for it: then there is nothing to do.
    void move_cursor(int row, int col) {
        if (display_.settled_at(row, col)) return;
        move_cursor_rest(row, col);
    }
    void write_line(std::string_view text);
    // End of redirected input ends the program. One flag test per tick;
    // the wait is never paced.
    KeyText poll_key() {
        if (detail::g_noted != 0) catch_up();
        if (keyboard_.can_read_first()) {
            const ssize_t r = keyboard_.read_first();
            if (r == 0) return KeyText{};
            return taken(keyboard_.after_first_read(r));
        }
        return taken(keyboard_.poll_key());
    }
    [[noreturn]] void end_program();

    // End step without leaving: the screen keeps its contents, the cursor is
    // shown at the console's cursor, the keyboard settings are put back.
    // Safe to call more than once.
    void hand_back();
    // After a stop: key mode and the hidden cursor again, screen redrawn.
    void take_over_again();
    // The terminal's unambiguous key modes on now, rather than with the
    // first screen operation; given back on every way out.
    void hold_key_modes();
    // The terminal changed size: redraw what it shows from the model.
    void terminal_resized();

    // The one writer for standard output besides write_line: bytes as a
    // program writing there would send them (the NO87 echo, a fatal-error
    // report, halvm-keys' lines). Once a screen operation has reached the
    // display, and standard output is the display, CR, LF and wrap act on
    // the screen model as the console device does them; before that, and
    // when standard output is redirected, the bytes go as they are. False
    // when they could not all be written; nothing is raised, since this is
    // how failures themselves get reported.
    bool write_stdout(std::string_view bytes);

    // Acts on what signal handlers noted (a resize, a continue). Called at
    // the console's safe points; cheap when nothing is pending.
    void catch_up();

    bool stdin_redirected() const { return !keyboard_.is_terminal(); }
    bool stdout_redirected() const { return !stdout_is_display_; }
    Keyboard& keyboard() { return keyboard_; }

private:
    int open_display(int out_fd) const;
    void catch_up_now();
    void move_cursor_rest(int row, int col);
    KeyText taken(const KeyPoll& k) {
        if (k.input_ended) end_program();
        return k.key;
    }

    ConsoleFds fds_;
    bool stdout_is_display_ = false;
    TextTarget target_ = TextTarget::lines;
    std::optional<ScreenModel> model_;
    TerminalDisplay display_;
    Keyboard keyboard_;
    std::string line_;  // redirected write_line's bytes, reused
};

// For signal handlers: what comes after a resize or a continue (a redrawn
// screen) allocates and draws, so a handler only notes it and the console
// acts on it at its next safe point (catch_up). Handing the terminal back is
// hand_back::give_back() and hand_back::take_again().
void note_terminal_resized() noexcept;
void note_continued() noexcept;

}  // namespace halvm

#endif  // _WIN32
