#pragma once
// The POSIX side's part of the console (console/console.h): its display,
// keyboard and streams under the names the shared operations use, and its
// System, the console's member that only this side has. Signals come to a
// POSIX console as handlers that may run between any two steps: what they
// note is acted on at the console's next safe point (catch_up).

#include <csignal>
#include <cstddef>
#include <string_view>

#include "console/posix/environment.h"
#include "console/posix/keyboard.h"
#include "console/posix/sys_io.h"
#include "console/posix/terminal_display.h"

namespace halvm {

using Display = TerminalDisplay;

// The file descriptors the console starts on.
struct ConsoleStreams {
    int in = 0;
    int out = 1;
};

inline int write_stream(int fd, const char* bytes, std::size_t n) { return write_all(fd, bytes, n); }
inline std::string_view write_error_message(int err) { return device_error_message(err, IoDirection::write); }
// A terminal that takes plain lines (TERM=dumb) is still the display, and
// the display cannot fail: its write errors are not raised.
inline constexpr bool kScreenWriteFailuresRaised = false;

// Only the main flow draws; a handler that hands back holds the signals
// itself. Nothing to hold here.
struct DrawingHeld {
    DrawingHeld() {}
};

namespace detail {
// Noted by signal handlers, acted on at the console's next safe point: a
// resize, a continue, and either of the two (the one flag the console's
// poll tests).
inline volatile std::sig_atomic_t g_resized = 0;
inline volatile std::sig_atomic_t g_continued = 0;
inline volatile std::sig_atomic_t g_noted = 0;
}  // namespace detail

// For signal handlers: what comes after a resize or a continue (a redrawn
// screen) allocates and draws, so a handler only notes it and the console
// acts on it at its next safe point (catch_up). Handing the terminal back
// is hand_back::give_back() and hand_back::take_again().
void note_terminal_resized() noexcept;
void note_continued() noexcept;

class Console;

// The console's POSIX part: the environment it started with, the terminal
// it draws on, the hand-back, and what the signal handlers noted. Its
// steps are the console's (console/console.h's ConsoleSystem), in
// console/posix/console.cpp.
class System {
public:
    // What the environment said at start.
    const TerminalEnvironment& environment() const { return environment_; }

    // The console's steps; only the console reaches them (it hands out
    // a const System).
    ConsoleStreams standard_streams(ConsoleStreams given) const { return given; }
    bool is_display(int out_fd) const;
    DisplayStart start_display(TerminalDisplay& display, ConsoleStreams streams, bool out_is_display);
    void start_keyboard(const Console& c, Keyboard& keyboard, TerminalDisplay& display, ConsoleStreams streams);
    // Inline for the key poll, which calls it on every tick.
    void catch_up(TerminalDisplay& display, ScreenModel* model) {
        if (detail::g_noted != 0) [[unlikely]]
            catch_up_noted(display, model);
    }
    bool wait_for_input(const Keyboard& k);
    // The keyboard's settings come back with the end bytes, through the
    // hand-back (hand_back::give_back), as a signal's handler gives them.
    void hand_back(TerminalDisplay& display, Keyboard& keyboard, ScreenModel* model);
    void forget(const Console& c);

private:
    [[gnu::cold]] static void catch_up_noted(TerminalDisplay& display, ScreenModel* model);
    static void catch_up_now(TerminalDisplay& display, ScreenModel& model);
    // After a stop: key mode and the hidden cursor again, screen redrawn.
    static void take_over_again(TerminalDisplay& display, ScreenModel& model);
    // The terminal changed size: redraw what it shows from the model.
    static void terminal_resized(TerminalDisplay& display, ScreenModel& model);

    TerminalEnvironment environment_;
    // The strings the terminal sends for keys, from its terminfo entry and
    // its program: the keyboard reads them.
    KeyStrings key_strings_;
};

}  // namespace halvm
