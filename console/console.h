#pragma once
// Console is the one interface between the wait utility (and the run-time
// start, halvm-keys) and the system: the text screen and the keyboard as
// the wait utility uses them. Every operation has its whole effect when it
// returns: nothing is held back.
//
// It is declared once, here, with the operations both systems share
// (console/console.cpp). Each system supplies, in its own system.h
// (console/posix/ for POSIX terminals, console/win32/ for the Win32
// console), these names:
//   Display, Keyboard    its screen and its keys, with the operations the
//                        shared code calls on them
//   ConsoleStreams       what the console starts on
//   write_stream, write_error_message, kScreenWriteFailuresRaised
//                        standard output as a stream of bytes
//   DrawingHeld          held while anything draws
//   System               its own part of the console, one member of it:
//                        the steps of start and of the end step, and acting
//                        on what it noted meanwhile (ConsoleSystem, below)
// Both share the screen model, the PC key codes (pc_keys), a read byte
// (byte_read), the key poll's result and raising a run-time error.
// runtime/process.h names what starting them takes on each system.

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/key_text.h"
#include "console/line_buffer.h"
#include "console/screen_model.h"

namespace halvm {

// What a system's display found as it started: whether it draws at all,
// and the size of the screen it found (25 by 80 when none was told).
struct DisplayStart {
    bool drawn = false;
    int rows = 25;
    int cols = 80;
};

}  // namespace halvm

#ifdef _WIN32
#include "console/win32/system.h"
#else
#include "console/posix/system.h"
#endif

namespace halvm {

// Where write_line's text goes, fixed at start.
enum class TextTarget {
    display,  // drawn through the screen model
    lines,    // bytes plus CR LF on standard output
};

class Console {
public:
    Console() = default;
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    ~Console();

    // Start step: decides whether standard output is the display and
    // standard input the keyboard, takes the screen's size and puts the
    // keyboard in key mode. Draws nothing.
    void start(ConsoleStreams streams = {});

    // Each screen operation goes to the model and then to the display,
    // which draws what changed, holding the drawing lock (DrawingHeld)
    // throughout. The cursor is hidden: a move draws nothing, and where it
    // stands is shown by the end step.
    void clear_screen();
    // Off the screen: run-time error 5 (Illegal function call). A move to
    // where the cursor already stands, which the display says leaves it
    // nothing to do (the wait's move to the marker on every tick), does
    // nothing.
    void move_cursor(int row, int col) {
        const DrawingHeld held;
        if (display_.move_is_free(row, col)) return;
        if (!model_->move_cursor(row, col)) raise_off_screen();
        display_.cursor_moved(*model_);
    }
    void write_line(std::string_view text) {
        if (target_ != TextTarget::display) {
            write_line_as_bytes(text);
            return;
        }
        const DrawingHeld held;
        model_->write_line(text);
        display_.present(*model_);
    }
    // End of redirected input ends the program. What the system noted
    // before it (POSIX: a resize, a continue) is acted on first. The wait
    // is never paced.
    KeyText poll_key() {
        catch_up();
        KeyPoll k;
        if (!keyboard_.poll_key(k) || k.nothing()) return KeyText{};
        return poll_key_rest(k);
    }
    // Blocks until a key is taken (for tools and the fatal-error prompt);
    // what a signal noted meanwhile is acted on while it waits.
    KeyPoll wait_key();
    [[noreturn]] void end_program();

    // End step without leaving: the screen keeps its contents, the cursor is
    // shown at the console's cursor, the keyboard settings are put back.
    // Safe to call more than once.
    void hand_back() { system_.hand_back(display_, keyboard_, model()); }
    // The terminal's unambiguous key modes on now, rather than with the
    // first screen operation; given back on every way out. Key records on
    // the Win32 console are never ambiguous: there it does nothing.
    void hold_key_modes() { display_.hold_key_modes(); }

    // The one writer for standard output besides write_line: bytes as a
    // program writing there would send them (the NO87 echo, a fatal-error
    // report, halvm-keys' lines). Once a screen operation has reached the
    // display, and standard output is the display, CR, LF and wrap act on
    // the screen model as the console device does them; before that, and
    // when standard output is redirected, the bytes go as they are. False
    // when they could not all be written; nothing is raised, since this is
    // how failures themselves get reported.
    bool write_stdout(std::string_view bytes);

    bool stdin_redirected() const { return keyboard_.redirected(); }
    bool stdout_redirected() const { return !stdout_is_display_; }
    Keyboard& keyboard() { return keyboard_; }
    // What only this system has (console/posix/system.h,
    // console/win32/system.h).
    const System& system() const { return system_; }

private:
    [[noreturn]] static void raise_off_screen();
    void write_line_as_bytes(std::string_view text);
    KeyText poll_key_rest(KeyPoll k);
    // Acts on what the system noted meanwhile (POSIX: a resize, a continue),
    // at the console's safe points: its key polls and waits, which come
    // after start, when there is a model.
    void catch_up() { system_.catch_up(display_, &*model_); }
    // Null until start has made it.
    ScreenModel* model() { return model_ ? &*model_ : nullptr; }

    ConsoleStreams streams_;
    bool stdout_is_display_ = false;
    TextTarget target_ = TextTarget::lines;
    std::optional<ScreenModel> model_;
    Display display_;
    Keyboard keyboard_;
    LineBuffer line_;  // redirected write_line's bytes, reused
    System system_;
};

// What a side's System does for the shared operations, in the order that
// start takes its steps. Each step is the system's own, and is given the
// parts of the console it works on; what is the same on every system is in
// console/console.cpp.
template <typename S>
concept ConsoleSystem = requires(S& s, Console& c, ConsoleStreams given, Display& display, Keyboard& keyboard,
                                 ScreenModel* model) {
    // The streams the console starts on, for those given.
    { s.standard_streams(given) } -> std::same_as<ConsoleStreams>;
    // Whether standard output is the display.
    { s.is_display(given.out) } -> std::same_as<bool>;
    // The display started, on standard output (when it is the display) or
    // the system's own.
    { s.start_display(display, given, true) } -> std::same_as<DisplayStart>;
    // The keyboard started on the console's input, in key mode where it is
    // the console's; `c` is the started console from then on.
    s.start_keyboard(c, keyboard, display, given);
    // Acts on what it noted meanwhile, at the console's safe points: each
    // key poll, each turn of the wait for a key, the end step. `model` is
    // null before the console has one.
    s.catch_up(display, model);
    // Sleeps until the keyboard may have a key, or the system has noted
    // something to act on; false when the keyboard is gone.
    { s.wait_for_input(std::as_const(keyboard)) } -> std::same_as<bool>;
    // The end step (Console::hand_back).
    s.hand_back(display, keyboard, model);
    // The console is going: nothing hands it back any more.
    s.forget(c);
};
static_assert(ConsoleSystem<System>);

}  // namespace halvm
