#pragma once
// Which terminal sends the keys: learnt once at start. $TERM's family says
// which forms to read (most mean the same key in every terminal; st's
// editing commands differ). Which modes the terminal may be switched into
// needs more than $TERM: several terminals say "xterm-256color", so the
// program is known only where the entries it puts in its child's
// environment agree with $TERM. Each terminal told apart is one row of
// terminal_family.cpp's table: its TERM names, its entries, the forms it
// sends and the key modes it takes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace halvm {

enum class TerminalFamily : std::uint8_t {
    other,          // unknown, or a terminal that copies xterm under a name of its own
    xterm,          // TERM names xterm: xterm itself, or a terminal that says it is one
    kitty,          // kitty, foot, ghostty: they take kitty's keyboard protocol
    st,
    rxvt,           // rxvt, urxvt, Eterm
    linux_console,
    screen,         // GNU screen and tmux
};

// The terminal program, where $TERM and the environment say the same.
enum class TerminalProgram : std::uint8_t {
    unknown,    // not told, or told two things (an entry left by a terminal further out)
    xterm,      // XTERM_VERSION
    mlterm,     // MLTERM
    kitty,      // $TERM names kitty's family, or KITTY_WINDOW_ID
    zutty,      // ZUTTY_VERSION
    vte,        // VTE_VERSION: GNOME Terminal, sakura, Tilix ...
    konsole,    // KONSOLE_VERSION
    xterm_js,   // TERM_PROGRAM=vscode: VS Code's terminal
    alacritty,  // ALACRITTY_WINDOW_ID or ALACRITTY_LOG
    urxvt,      // COLORTERM=rxvt or rxvt-xpm (either with -mono), with $TERM rxvt-unicode*
    terminology,  // TERM_PROGRAM=terminology
};

// The terminals that send a form, as bits: each row of the form tables
// names them.
namespace sent_by {
// xterm and the terminals that copy it: VTE (GNOME Terminal), Konsole,
// Alacritty, WezTerm, iTerm2, Windows Terminal, PuTTY, mlterm, zutty.
inline constexpr std::uint16_t xterm = 1 << 0;
inline constexpr std::uint16_t kitty = 1 << 1;          // kitty, foot, ghostty
inline constexpr std::uint16_t st = 1 << 2;
inline constexpr std::uint16_t rxvt = 1 << 3;           // rxvt, urxvt, Eterm
inline constexpr std::uint16_t linux_console = 1 << 4;
inline constexpr std::uint16_t vt220 = 1 << 5;
inline constexpr std::uint16_t screen = 1 << 6;         // GNU screen, tmux
}  // namespace sent_by

// The sender bits of the terminals a family stands for (0 for other).
std::uint16_t family_senders(TerminalFamily family);

// The family that a $TERM value names (null or empty: other).
TerminalFamily terminal_family(const char* term);

// One name's value in the environment, as getenv gives it: the first entry
// of exactly that name; null where there is none.
struct EnvironmentValue {
    std::string_view name;
    const char* value = nullptr;
};

// The names of the environment entries that tell terminal programs apart,
// each once: the marks of terminal_family.cpp's table.
std::span<const std::string_view> program_entry_names();
// At most this many: the environment's one pass keeps room for them.
inline constexpr std::size_t kMaxProgramEntryNames = 16;

// The program, from $TERM's value and the environment's values, one for
// each name (a name of program_entry_names() missing from `values` counts
// as unset; names that are not among them count for nothing).
TerminalProgram terminal_program(const char* term, std::span<const EnvironmentValue> values);

}  // namespace halvm
