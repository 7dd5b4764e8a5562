#include "console/terminal_family.h"

#include <string>
#include <string_view>

namespace halvm {

namespace {

struct TermRow {
    std::string_view name;  // the whole value, or its part before the first '-' or '.'
    bool whole;             // only the whole value counts
    TerminalFamily family;
};

// First match wins: the kitty-protocol names before "xterm" itself.
constexpr TermRow kTermNames[] = {
    // name              whole   family
    {"xterm-kitty",      true,   TerminalFamily::kitty},
    {"xterm-ghostty",    true,   TerminalFamily::kitty},
    {"foot",             false,  TerminalFamily::kitty},
    {"xterm",            false,  TerminalFamily::xterm},
    {"st",               false,  TerminalFamily::st},
    {"rxvt",             false,  TerminalFamily::rxvt},
    {"Eterm",            false,  TerminalFamily::rxvt},
    {"linux",            false,  TerminalFamily::linux_console},
    {"screen",           false,  TerminalFamily::screen},
    {"tmux",             false,  TerminalFamily::screen},
};

}  // namespace

TerminalFamily terminal_family(const char* term) {
    if (term == nullptr) return TerminalFamily::other;
    const std::string_view value(term);
    const std::string_view first = value.substr(0, value.find_first_of("-."));
    for (const TermRow& row : kTermNames)
        if (row.whole ? value == row.name : first == row.name) return row.family;
    return TerminalFamily::other;
}

}  // namespace halvm
