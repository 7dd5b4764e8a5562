#include "console/terminal/key_modes.h"

namespace halvm {

namespace {

// xterm and mlterm: the Alt (Meta) key sends ESC before the character
// instead of setting its eighth bit. The two private modes are saved first
// (XTSAVE) and restored after (XTRESTORE), which both terminals honour.
// modifyOtherKeys, which would tell Ctrl+Tab from Tab, is not switched: no
// terminal saves it or answers without a wait for its reply, and
// "CSI > 4 m" sets it to the configured value, not to the one found (zutty
// starts at 1 and reads it as 0).
constexpr KeyModes kAltSendsEscape = {
    "\x1b[?1036;1039s\x1b[?1036;1039h",
    "\x1b[?1036;1039r",
};

// kitty's keyboard protocol: push "disambiguate escape codes" onto its
// stack of flags, and pop it.
constexpr KeyModes kKitty = {"\x1b[>1u", "\x1b[<u"};

}  // namespace

KeyModes key_modes_for(TerminalProgram program) {
    switch (program) {
    case TerminalProgram::xterm:
    case TerminalProgram::mlterm: return kAltSendsEscape;
    case TerminalProgram::kitty: return kKitty;
    // zutty and xterm.js send ESC for Alt as they start, and zutty ignores
    // XTSAVE; for the others nothing shows that they save the two modes.
    case TerminalProgram::unknown:
    case TerminalProgram::zutty:
    case TerminalProgram::vte:
    case TerminalProgram::konsole:
    case TerminalProgram::xterm_js:
    case TerminalProgram::alacritty:
        break;
    }
    return {};
}

}  // namespace halvm
