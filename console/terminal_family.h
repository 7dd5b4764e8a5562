#pragma once
// Which terminal sends the keys, as far as $TERM tells: learnt once at start.
// Most forms mean the same key in every terminal; the few that differ (st's
// editing commands) and the modes a terminal can be switched into depend on
// the family.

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

}  // namespace halvm
