#pragma once
// Which terminal sends the keys: learnt once at start. $TERM's family says
// which forms to read (most mean the same key in every terminal; st's
// editing commands differ). Which modes the terminal may be switched into
// needs more than $TERM: several terminals say "xterm-256color", so the
// program is known only where the entries it puts in its child's
// environment agree with $TERM.

#include <cstdint>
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

// The family that a $TERM value names (null or empty: other).
TerminalFamily terminal_family(const char* term);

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
};

// The program, from a null-terminated list of "NAME=value" entries, as
// `environ` holds them ($TERM among them).
TerminalProgram terminal_program(const char* const* env);

// Whether an entry's name is one that a terminal or a multiplexer sets to
// tell about itself (TMUX and STY among them).
bool names_a_terminal(std::string_view name);

}  // namespace halvm
