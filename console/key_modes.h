#pragma once
// The modes in which a terminal sends keys that the plain forms leave
// ambiguous (Alt+a as the character á, Ctrl+Tab as Tab, Esc as the start of
// a sequence), each with the bytes that give back exactly what it changed.
// Sent only to a family known to take them: a terminal that does not know a
// sequence may show it, or read it as another one.

#include <string_view>

#include "console/terminal_family.h"

namespace halvm {

struct KeyModes {
    std::string_view on;   // empty: the family has none, or none is sent
    std::string_view off;  // gives back what `on` changed, as it was found
};

KeyModes key_modes_for(TerminalFamily family);

}  // namespace halvm
