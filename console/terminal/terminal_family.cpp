#include "console/terminal/terminal_family.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "console/terminal/key_modes.h"

namespace halvm {

namespace {

// How far $TERM alone is believed about the program behind it.
enum class TermTrust : std::uint8_t {
    own_program,  // the program is the one its entry names, if it is this row's
    any_program,  // whichever one program the entries name: each says this TERM if asked to
    alone,        // this row's program, whatever the entries say
    // As own_program; and its entries count only beside this row's TERM:
    // they stay as found in a terminal started from it that names itself
    // otherwise or not at all (xterm leaves COLORTERM as it was).
    own_term_only,
};

// One row per terminal told apart: the $TERM values that name it and the
// family they stand for, the entries it puts in its child's environment
// and the program they name, the forms it sends, the key modes it takes.
// `term`: values separated by spaces, a whole value or, ending in '*', its
// start. `marks`: entry names, "NAME" for any value or "NAME=value". First
// match wins, for TERM values and for entries alike. An entry that names
// no program we know (another TERM_PROGRAM, Windows Terminal, a multiplexer
// between us and the terminal) still says which terminal is not alone.
struct TerminalRow {
    std::string_view term;
    TerminalFamily family;
    TermTrust trust;
    std::string_view marks;
    TerminalProgram program;
    std::uint16_t senders;  // sent_by bits
    KeyModes modes;
};

using F = TerminalFamily;
using P = TerminalProgram;
using T = TermTrust;

// The kitty-protocol names before "xterm" itself; a specific TERM_PROGRAM
// before any other. kitty's flags are a stack, given back as found
// wherever they are known. zutty and xterm.js send ESC for Alt as they
// start, and zutty ignores XTSAVE; for VTE, Konsole and Alacritty nothing
// shows that they save the two modes xterm and mlterm are given. urxvt
// names itself only in COLORTERM, which it sets for its child whatever it
// found there; it is told apart for the take-over (take_over.h), not for
// key modes.
constexpr TerminalRow kTerminals[] = {
    // term                                    family             trust             marks                                   program       senders                 modes
    {"xterm-kitty xterm-ghostty foot foot-* foot.*",
                                               F::kitty,          T::alone,         "KITTY_WINDOW_ID",                      P::kitty,     sent_by::kitty,         kKittyKeyFlags},
    {"xterm xterm-* xterm.*",                  F::xterm,          T::any_program,   "XTERM_VERSION",                        P::xterm,     sent_by::xterm,         kAltSendsEscape},
    {"mlterm mlterm-*",                        F::other,          T::own_program,   "MLTERM",                               P::mlterm,    0,                      kAltSendsEscape},
    {"",                                       F::other,          T::own_program,   "ZUTTY_VERSION",                        P::zutty,     0,                      {}},
    {"",                                       F::other,          T::own_program,   "VTE_VERSION",                          P::vte,       0,                      {}},
    {"",                                       F::other,          T::own_program,   "KONSOLE_VERSION",                      P::konsole,   0,                      {}},
    {"",                                       F::other,          T::own_program,   "TERM_PROGRAM=vscode",                  P::xterm_js,  0,                      {}},
    {"",                                       F::other,          T::own_program,   "ALACRITTY_WINDOW_ID ALACRITTY_LOG",    P::alacritty, 0,                      {}},
    {"",                                       F::other,          T::own_program,   "TERM_PROGRAM=terminology",             P::terminology, 0,                    {}},
    {"st st-* st.*",                           F::st,             T::own_program,   "",                                     P::unknown,   sent_by::st,            {}},
    {"rxvt-unicode rxvt-unicode-*",            F::rxvt,           T::own_term_only, "COLORTERM=rxvt COLORTERM=rxvt-xpm COLORTERM=rxvt-mono COLORTERM=rxvt-xpm-mono",
                                                                                                                        P::urxvt,     sent_by::rxvt,          {}},
    {"rxvt rxvt-* rxvt.* Eterm Eterm-* Eterm.*",
                                               F::rxvt,           T::own_program,   "",                                     P::unknown,   sent_by::rxvt,          {}},
    {"linux linux-* linux.*",                  F::linux_console,  T::own_program,   "",                                     P::unknown,   sent_by::linux_console, {}},
    {"screen screen-* screen.* tmux tmux-* tmux.*",
                                               F::screen,         T::own_program,   "TMUX STY",                             P::unknown,   sent_by::screen,        {}},
    {"",                                       F::other,          T::own_program,   "TERM_PROGRAM WT_SESSION",              P::unknown,   0,                      {}},
};

// Calls `f` with each word of a list separated by spaces until it says yes.
template <typename Test>
constexpr bool any_word(std::string_view list, Test f) {
    while (!list.empty()) {
        const std::size_t space = list.find(' ');
        if (f(list.substr(0, space))) return true;
        if (space == std::string_view::npos) break;
        list.remove_prefix(space + 1);
    }
    return false;
}

bool names_term(const TerminalRow& row, std::string_view term) {
    return any_word(row.term, [term](std::string_view name) {
        if (name.ends_with('*')) return term.starts_with(name.substr(0, name.size() - 1));
        return term == name;
    });
}

// The row whose names $TERM is, or null.
const TerminalRow* row_of_term(const char* term) {
    if (term == nullptr) return nullptr;
    for (const TerminalRow& row : kTerminals)
        if (names_term(row, term)) return &row;
    return nullptr;
}

// The marks of every row, one by one, worked out as the program is built.
struct Mark {
    std::string_view name;
    std::string_view value;  // empty: any value
    TerminalProgram program;
    bool own_term_only;  // counts only where TERM names this program's row
};

constexpr std::size_t count_marks() {
    std::size_t n = 0;
    for (const TerminalRow& row : kTerminals) any_word(row.marks, [&n](std::string_view) { return ++n, false; });
    return n;
}

constexpr auto kMarks = [] {
    std::array<Mark, count_marks()> marks{};
    std::size_t n = 0;
    for (const TerminalRow& row : kTerminals)
        any_word(row.marks, [&](std::string_view mark) {
            const std::size_t eq = mark.find('=');
            const std::string_view value = eq == std::string_view::npos ? "" : mark.substr(eq + 1);
            marks[n++] = {mark.substr(0, eq), value, row.program, row.trust == TermTrust::own_term_only};
            return false;
        });
    return marks;
}();

// Each name the marks use, once, in the table's order.
constexpr auto kEntryNames = [] {
    std::array<std::string_view, kMaxProgramEntryNames> names{};
    std::size_t n = 0;
    for (const Mark& mark : kMarks) {
        bool seen = false;
        for (std::size_t i = 0; i < n; ++i) seen = seen || names[i] == mark.name;
        if (!seen) names[n++] = mark.name;
    }
    return std::pair{names, n};
}();
static_assert(kEntryNames.second <= kMaxProgramEntryNames);

// The program a set entry names, one bit each; bit 0 for the others. The
// first of its name's marks that its value fits decides. `term_row`: the
// row TERM names, or null.
std::uint32_t mark_bit(std::string_view name, std::string_view value, const TerminalRow* term_row) {
    for (const Mark& mark : kMarks) {
        if (mark.name != name || !(mark.value.empty() || mark.value == value)) continue;
        if (mark.own_term_only && (term_row == nullptr || term_row->program != mark.program)) return 0;
        return std::uint32_t{1} << static_cast<unsigned>(mark.program);
    }
    return 0;
}

}  // namespace

TerminalFamily terminal_family(const char* term) {
    const TerminalRow* row = row_of_term(term);
    return row != nullptr ? row->family : TerminalFamily::other;
}

std::span<const std::string_view> program_entry_names() {
    return {kEntryNames.first.data(), kEntryNames.second};
}

std::uint16_t family_senders(TerminalFamily family) {
    if (family == TerminalFamily::other) return 0;
    for (const TerminalRow& row : kTerminals)
        if (row.family == family) return row.senders;
    return 0;
}

KeyModes key_modes_for(TerminalProgram program) {
    if (program == TerminalProgram::unknown) return {};
    for (const TerminalRow& row : kTerminals)
        if (row.program == program) return row.modes;
    return {};
}

// Only a terminal that TERM and the environment both name is known. Entries
// outlive the terminal that set them: one started from xterm still has
// XTERM_VERSION beside its own entry, a program run under tmux from xterm
// has it with TERM=tmux-*. So TERM's row goes first, and two programs
// named, or none, know nothing.
TerminalProgram terminal_program(const char* term, std::span<const EnvironmentValue> values) {
    const TerminalRow* row = row_of_term(term);
    if (row == nullptr) return TerminalProgram::unknown;
    std::uint32_t marks = 0;
    for (const EnvironmentValue& v : values)
        if (v.value != nullptr && *v.value != '\0') marks |= mark_bit(v.name, v.value, row);  // empty: not set
    if (row->trust == TermTrust::alone) return row->program;
    if (std::popcount(marks) != 1 || (marks & 1) != 0) return TerminalProgram::unknown;
    const auto named = static_cast<TerminalProgram>(std::countr_zero(marks));
    if (row->trust == TermTrust::any_program || named == row->program) return named;
    return TerminalProgram::unknown;
}

}  // namespace halvm
