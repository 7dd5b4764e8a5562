#pragma once
// The modes in which a terminal sends keys that the plain forms leave
// ambiguous (Alt+a as the character á, Esc as the start of a sequence),
// each with the bytes that give back exactly what it changed. Sent only to
// a terminal known to take them and to give each back as found: one that
// does not know a sequence may show it, and one that takes a mode but
// cannot save it would be left changed.

#include <string_view>

#include "console/terminal/terminal_family.h"

namespace halvm {

struct KeyModes {
    std::string_view on;   // empty: the terminal gets none
    std::string_view off;  // gives back what `on` changed, as it was found
};

KeyModes key_modes_for(TerminalProgram program);

}  // namespace halvm
