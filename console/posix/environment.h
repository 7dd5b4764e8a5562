#pragma once
// What the environment says about the terminal and the keys it sends, read
// once as the console starts and handed to the display and the keyboard.

#include "console/terminal/terminal_family.h"
#include "console/posix/terminfo_files.h"

namespace halvm {

struct TerminalEnvironment {
    const char* term = nullptr;  // $TERM, or null when unset
    TerminalFamily family = TerminalFamily::other;
    // The program, where $TERM and the rest of the environment agree.
    TerminalProgram program = TerminalProgram::unknown;
    bool utf8 = false;  // the locale's names say UTF-8
    TerminfoPlaces terminfo;
};

// Reads it from this process's environment.
TerminalEnvironment read_terminal_environment();

// Whether the locale named by these environment values (any may be null)
// uses UTF-8.
bool locale_names_utf8(const char* lc_all, const char* lc_ctype, const char* lang);

}  // namespace halvm
