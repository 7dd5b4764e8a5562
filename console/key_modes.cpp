#include "console/key_modes.h"

namespace halvm {

namespace {

// xterm: the Alt (Meta) key sends ESC before the character instead of
// setting its eighth bit, and modifyOtherKeys level 1 reports the modified
// keys that have no form of their own (Ctrl+Tab as "CSI 27;5;9 ~"). The two
// private modes are saved first and restored after; modifyOtherKeys has no
// save, and "CSI > 4 m" gives it back its configured value. A terminal that
// copies xterm and misreads "CSI > 4 ; 1 m" as a colour change has it undone
// by the colour reset that follows both.
constexpr KeyModes kXterm = {
    "\x1b[?1036;1039s\x1b[?1036;1039h\x1b[>4;1m",
    "\x1b[>4m\x1b[?1036;1039r",
};

// kitty's keyboard protocol: push "disambiguate escape codes" onto its
// stack of flags, and pop it.
constexpr KeyModes kKitty = {"\x1b[>1u", "\x1b[<u"};

}  // namespace

KeyModes key_modes_for(TerminalFamily family) {
    switch (family) {
    case TerminalFamily::xterm: return kXterm;
    case TerminalFamily::kitty: return kKitty;
    case TerminalFamily::other:
    case TerminalFamily::st:
    case TerminalFamily::rxvt:
    case TerminalFamily::linux_console:
    case TerminalFamily::screen:
        break;
    }
    return {};
}

}  // namespace halvm
