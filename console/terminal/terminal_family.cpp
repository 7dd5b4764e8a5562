#include "console/terminal/terminal_family.h"

#include <bit>
#include <cstdint>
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

// What terminals put in their child's environment, and what each says.
// `value` empty: any value. An entry that names no program we know (another
// TERM_PROGRAM, Windows Terminal, a multiplexer between us and the
// terminal) still says which terminal is not alone.
struct MarkRow {
    std::string_view name;
    std::string_view value;
    TerminalProgram program;  // unknown: some other program
};

constexpr MarkRow kMarks[] = {
    // name                  value     program
    {"XTERM_VERSION",        "",       TerminalProgram::xterm},
    {"MLTERM",               "",       TerminalProgram::mlterm},
    {"KITTY_WINDOW_ID",      "",       TerminalProgram::kitty},
    {"ZUTTY_VERSION",        "",       TerminalProgram::zutty},
    {"VTE_VERSION",          "",       TerminalProgram::vte},
    {"KONSOLE_VERSION",      "",       TerminalProgram::konsole},
    {"TERM_PROGRAM",         "vscode", TerminalProgram::xterm_js},
    {"TERM_PROGRAM",         "",       TerminalProgram::unknown},
    {"ALACRITTY_WINDOW_ID",  "",       TerminalProgram::alacritty},
    {"ALACRITTY_LOG",        "",       TerminalProgram::alacritty},
    {"WT_SESSION",           "",       TerminalProgram::unknown},
    {"TMUX",                 "",       TerminalProgram::unknown},
    {"STY",                  "",       TerminalProgram::unknown},
};

// The programs the entries name, one bit each; bit 0 for the others.
std::uint32_t mark_bit(const char* entry) {
    const std::string_view e(entry);
    const std::size_t eq = e.find('=');
    if (eq == std::string_view::npos || eq + 1 == e.size()) return 0;  // empty: not set
    const std::string_view name = e.substr(0, eq);
    const std::string_view value = e.substr(eq + 1);
    for (const MarkRow& row : kMarks)
        if (row.name == name && (row.value.empty() || row.value == value))
            return std::uint32_t{1} << static_cast<unsigned>(row.program);
    return 0;
}

}  // namespace

TerminalFamily terminal_family(const char* term) {
    if (term == nullptr) return TerminalFamily::other;
    const std::string_view value(term);
    const std::string_view first = value.substr(0, value.find_first_of("-."));
    for (const TermRow& row : kTermNames)
        if (row.whole ? value == row.name : first == row.name) return row.family;
    return TerminalFamily::other;
}

bool names_a_terminal(std::string_view name) {
    for (const MarkRow& row : kMarks)
        if (row.name == name) return true;
    return false;
}

// Only a terminal that TERM and the environment both name is known. Entries
// outlive the terminal that set them: one started from xterm still has
// XTERM_VERSION beside its own entry, a program run under tmux from xterm
// has it with TERM=tmux-*. So TERM's family goes first, and two programs
// named, or none, know nothing.
TerminalProgram terminal_program(const char* const* env) {
    const char* term = nullptr;
    std::uint32_t marks = 0;
    for (const char* const* e = env; e != nullptr && *e != nullptr; ++e) {
        if (std::string_view(*e).starts_with("TERM=")) term = *e + 5;
        marks |= mark_bit(*e);
    }
    const TerminalFamily family = terminal_family(term);
    // kitty's flags are a stack, given back as found wherever they are known.
    if (family == TerminalFamily::kitty) return TerminalProgram::kitty;
    if (std::popcount(marks) != 1 || (marks & 1) != 0) return TerminalProgram::unknown;
    const auto named = static_cast<TerminalProgram>(std::countr_zero(marks));
    const std::string_view t = term != nullptr ? term : "";
    if (family == TerminalFamily::xterm) return named;  // each of them says xterm-* if asked to
    if (t == "mlterm" || t.starts_with("mlterm-"))
        return named == TerminalProgram::mlterm ? named : TerminalProgram::unknown;
    return TerminalProgram::unknown;
}

}  // namespace halvm
