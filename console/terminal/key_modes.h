#pragma once
// The modes in which a terminal sends keys that the plain forms leave
// ambiguous (Alt+a as the character á, Esc as the start of a sequence),
// each with the bytes that give back exactly what it changed. Sent only to
// a terminal known to take them and to give each back as found: one that
// does not know a sequence may show it, and one that takes a mode but
// cannot save it would be left changed. Which terminal takes which is a
// column of the terminals' table (terminal_family.cpp).

#include <string_view>

#include "console/terminal/terminal_family.h"

namespace halvm {

struct KeyModes {
    std::string_view on;   // empty: the terminal gets none
    std::string_view off;  // gives back what `on` changed, as it was found
};

// xterm and mlterm: the Alt (Meta) key sends ESC before the character
// instead of setting its eighth bit. The two private modes are saved first
// (XTSAVE) and restored after (XTRESTORE), which both terminals honour.
// modifyOtherKeys, which would tell Ctrl+Tab from Tab, is not switched: no
// terminal saves it or answers without a wait for its reply, and
// "CSI > 4 m" sets it to the configured value, not to the one found (zutty
// starts at 1 and reads it as 0).
inline constexpr KeyModes kAltSendsEscape = {
    "\x1b[?1036;1039s\x1b[?1036;1039h",
    "\x1b[?1036;1039r",
};

// kitty's keyboard protocol: push "disambiguate escape codes" onto its
// stack of flags, and pop it.
inline constexpr KeyModes kKittyKeyFlags = {"\x1b[>1u", "\x1b[<u"};

// The modes `program` takes (none for unknown).
KeyModes key_modes_for(TerminalProgram program);

}  // namespace halvm
