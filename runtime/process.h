#pragma once
// Process start and end around the wait utility. The run is the same on
// every system; what starting it takes is the system's part, below:
// runtime/posix/process.cpp (signal handlers) or runtime/win32/process.cpp
// (the console control handler).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace halvm {

// The NO87 entry's value with leading blanks skipped, or empty when there
// is no such entry or it is blank.
std::string_view no87_echo_text(const char* value);

// The value as a terminal is shown it, into `out`: every control character
// becomes '?', so that the value cannot steer the terminal. C0 and DEL
// always; C1 as the characters U+0080 to U+009F in a UTF-8 locale, and as
// the raw bytes 0x80 to 0x9F where they are no part of a character (in
// other locales, every such byte). Never longer than `text`: `out` holds
// text.size() bytes. Returns how many it wrote.
std::size_t no87_shown_on_terminal(std::string_view text, bool utf8, char* out);

// Runs `body` with the console started on `fds`; a fatal run-time error
// raised inside is reported, and every way out ends through end_program.
[[noreturn]] void run_program(Console& console, void (*body)(Console&), ConsoleStreams fds = {});

// ---- The link's part (runtime/fatal_end.cpp in the programs,
// runtime/fatal_thrown.cpp in the tests) ----

// Runs `body`; a fatal run-time error raised inside is reported on
// `console` and ends the program (report_fatal_error).
void run_reporting_errors(Console& console, void (*body)(Console&));

// ---- The system's part ----

// Process-wide set-up before the console starts. POSIX: a reader that goes
// away or a file-size limit must not kill the program in the middle of a
// write, and every signal that ends, stops or resizes it hands the terminal
// back or redraws. Win32: console events and crashes hand the console back,
// and Ctrl+C and Ctrl+Break events never end the program.
void start_process();

// Runs the console's start step so that no handler sees it half set up.
void start_console(Console& console, ConsoleStreams fds);

// The NO87 value as the display is to show it, into `out` as
// no87_shown_on_terminal does: no character of it can steer the display.
std::size_t no87_shown_on_display(const Console& console, std::string_view text, char* out);

// The first byte of the program's image, from which error addresses count.
std::uintptr_t image_start();

// Long enough to read a fatal-error report before the waiting keys are
// thrown away.
void short_pause();

}  // namespace halvm
