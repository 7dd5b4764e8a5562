#pragma once
// The text screen and the keyboard as the wait utility uses them, on a
// Win32 console. Every operation has its whole effect when it returns:
// nothing is held back.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "console/key_text.h"
#include "console/screen_model.h"
#include "console/win32/console_display.h"
#include "console/win32/keyboard.h"

namespace halvm {

// Where write_line's text goes, fixed at start.
enum class TextTarget {
    display,  // drawn through the screen model
    lines,    // bytes plus CR LF on standard output
};

// The streams the console starts on; null stands for the process's
// standard input or output.
struct ConsoleFds {
    HANDLE in = nullptr;
    HANDLE out = nullptr;
};

class Console {
public:
    Console() = default;
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    ~Console();

    // Start step: decides whether standard output is the display (a
    // console screen buffer) and standard input the keyboard (a console
    // input buffer), takes the window's size and the cursor's shape, and
    // puts the keyboard in key mode. Draws nothing.
    void start(ConsoleFds fds = {});

    void clear_screen();
    void move_cursor(int row, int col);  // off the screen: run-time error 5
    void write_line(std::string_view text);
    KeyText poll_key();                  // end of redirected input ends the program
    [[noreturn]] void end_program();

    // End step without leaving: the screen keeps its contents, the cursor
    // is shown at the console's cursor with its shape from start, the input
    // mode is put back. Safe to call more than once, from any thread.
    void hand_back();

    // Key records are never ambiguous: there are no key modes to switch.
    void hold_key_modes() {}

    // The one writer for standard output besides write_line: bytes as a
    // program writing there would send them (the NO87 echo, a fatal-error
    // report, halvm-keys' lines). Once a screen operation has reached the
    // display, and standard output is the display, CR, LF and wrap act on
    // the screen model as the console device does them; before that, and
    // when standard output is redirected, the bytes go as they are. False
    // when they could not all be written; nothing is raised, since this is
    // how failures themselves get reported.
    bool write_stdout(std::string_view bytes);

    bool stdin_redirected() const { return !keyboard_.is_terminal(); }
    bool stdout_redirected() const { return !stdout_is_display_; }
    Keyboard& keyboard() { return keyboard_; }

private:
    void present();

    HANDLE out_ = nullptr;
    bool stdout_is_display_ = false;
    TextTarget target_ = TextTarget::lines;
    std::optional<ScreenModel> model_;
    ConsoleDisplay display_;
    Keyboard keyboard_;
    std::string line_;  // redirected write_line's bytes, reused
};

// For the console control handler, which Windows runs on a thread of its
// own, and for the last-chance exception filter: hands the started console
// back, and from then on nothing more is drawn.
void hand_back_from_other_thread() noexcept;

}  // namespace halvm
