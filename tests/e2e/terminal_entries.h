#pragma once
// Which entries of the tests' own environment would tell a program under
// test which terminal runs it. They are not passed on, so that whatever
// terminal runs the tests decides nothing.

#include <string>
#include <string_view>

#include "console/posix/environment.h"

namespace halvm::test {

// Beside xterm's own entries, any entry that names a terminal leaves two
// programs named, or one unknown, and xterm is no longer known: that is
// the entry deciding something. xterm's own entry decides nothing here.
// TERM itself is each test's own to set.
inline bool entry_decides_terminal(std::string_view entry) {
    if (entry.starts_with("TERM=")) return false;
    const std::string e(entry);
    const char* env[] = {"TERM=xterm-256color", "XTERM_VERSION=XTerm(379)", e.c_str(), nullptr};
    return terminal_environment(env).program != TerminalProgram::xterm;
}

}  // namespace halvm::test
