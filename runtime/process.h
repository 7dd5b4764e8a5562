#pragma once
// Process start and end around the wait utility.

#include <string>
#include <string_view>

#include "console/console.h"

namespace halvm {

// The NO87 entry's value with leading blanks skipped, or empty when there
// is no such entry or it is blank.
std::string no87_echo_text(const char* value);

// The value as a terminal is shown it: every control character becomes
// '?', so that the value cannot steer the terminal. C0 and DEL always; C1
// as the characters U+0080 to U+009F in a UTF-8 locale, and as the raw
// bytes 0x80 to 0x9F where they are no part of a character (in other
// locales, every such byte).
std::string no87_shown_on_terminal(std::string_view text, bool utf8);

// Process-wide set-up before the console starts: a reader that goes away
// or a file-size limit must not kill the program in the middle of a write,
// and every signal that ends, stops or resizes it hands the terminal back
// or redraws.
void start_process();

// Runs `body` with the console started on `fds`; a fatal run-time error
// raised inside is reported, and every way out ends through end_program.
[[noreturn]] void run_program(Console& console, void (*body)(Console&), ConsoleFds fds = {});

}  // namespace halvm
