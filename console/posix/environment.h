#pragma once
// What the environment says about the terminal and the keys it sends, read
// once as the console starts and handed to the display and the keyboard:
// one pass over the entries finds every name's value as getenv gives it
// (the first entry of that name), and each reader is given those values,
// so that no two of them can read one name two ways.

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

// What these entries say: "NAME=value" strings up to a null, as `environ`
// holds them (null: none).
TerminalEnvironment terminal_environment(const char* const* entries);

// What this process's environment says.
TerminalEnvironment read_terminal_environment();

// Whether the locale named by these environment values (any may be null)
// uses UTF-8.
bool locale_names_utf8(const char* lc_all, const char* lc_ctype, const char* lang);

}  // namespace halvm
