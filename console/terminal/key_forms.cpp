#include "console/terminal/key_forms.h"

#include <iterator>

#include "console/terminal/key_suffix.h"

namespace halvm {

namespace {

constexpr SequenceIntro kCsi = SequenceIntro::csi;
constexpr SequenceIntro kSs3 = SequenceIntro::ss3;
constexpr SequenceIntro kCsiBracket = SequenceIntro::csi_bracket;
constexpr std::uint8_t kShift = modifier::shift;
constexpr std::uint8_t kCtrl = modifier::ctrl;

constexpr std::uint16_t X = sent_by::xterm;
constexpr std::uint16_t K = sent_by::kitty;
constexpr std::uint16_t St = sent_by::st;
constexpr std::uint16_t R = sent_by::rxvt;
constexpr std::uint16_t L = sent_by::linux_console;
constexpr std::uint16_t V = sent_by::vt220;
constexpr std::uint16_t Sc = sent_by::screen;
constexpr std::uint16_t kAll = X | K | St | R | L | V | Sc;

// "CSI x", "SS3 x", and with modifiers "CSI 1;N x" (or, from older xterms
// and Konsole, "CSI N x" and "SS3 N x").
constexpr SequenceRow kLetterForms[] = {
    // intro  final  n  key                     implied  senders
    {kCsi,    'A',   0, PcKey::up,              0,       kAll},
    {kCsi,    'B',   0, PcKey::down,            0,       kAll},
    {kCsi,    'C',   0, PcKey::right,           0,       kAll},
    {kCsi,    'D',   0, PcKey::left,            0,       kAll},
    {kCsi,    'H',   0, PcKey::home,            0,       X | K | St},
    {kCsi,    'F',   0, PcKey::end,             0,       X | K | St},
    {kCsi,    'E',   0, PcKey::keypad_centre,   0,       X | K | St},
    {kCsi,    'G',   0, PcKey::keypad_centre,   0,       L},
    // Modified F1 to F4; unmodified they are SS3 forms.
    {kCsi,    'P',   0, PcKey::f1,              0,       X | K | St | Sc},
    {kCsi,    'Q',   0, PcKey::f2,              0,       X | K | St | Sc},
    // Also the form of a cursor position report, which halvm never asks for.
    {kCsi,    'R',   0, PcKey::f3,              0,       X | St | Sc},
    {kCsi,    'S',   0, PcKey::f4,              0,       X | K | St | Sc},
    {kCsi,    'Z',   0, PcKey::tab,             kShift,  X | K | St | R | Sc},
    // Application cursor keys, and F1 to F4.
    {kSs3,    'A',   0, PcKey::up,              0,       X | K | St | R | Sc},
    {kSs3,    'B',   0, PcKey::down,            0,       X | K | St | R | Sc},
    {kSs3,    'C',   0, PcKey::right,           0,       X | K | St | R | Sc},
    {kSs3,    'D',   0, PcKey::left,            0,       X | K | St | R | Sc},
    {kSs3,    'H',   0, PcKey::home,            0,       X | K},
    {kSs3,    'F',   0, PcKey::end,             0,       X | K},
    {kSs3,    'E',   0, PcKey::keypad_centre,   0,       X},
    {kSs3,    'P',   0, PcKey::f1,              0,       X | K | St | Sc},
    {kSs3,    'Q',   0, PcKey::f2,              0,       X | K | St | Sc},
    {kSs3,    'R',   0, PcKey::f3,              0,       X | K | St | Sc},
    {kSs3,    'S',   0, PcKey::f4,              0,       X | K | St | Sc},
    // PuTTY's "VT100+" function keys, F5 to F12 after SS3 P to S, which it
    // sends with TERM=xterm as well; F9, SS3 X, is in kXtermOnlyForms.
    {kSs3,    'T',   0, PcKey::f5,              0,       X},
    {kSs3,    'U',   0, PcKey::f6,              0,       X},
    {kSs3,    'V',   0, PcKey::f7,              0,       X},
    {kSs3,    'W',   0, PcKey::f8,              0,       X},
    {kSs3,    'Y',   0, PcKey::f10,             0,       X},
    {kSs3,    'Z',   0, PcKey::f11,             0,       X},
    {kSs3,    '[',   0, PcKey::f12,             0,       X},
};

// The application keypad: "SS3 x".
constexpr SequenceRow kKeypadForms[] = {
    // intro  final  n  key                     implied  senders
    {kSs3,    'M',   0, PcKey::enter,           0,       X | St | R},
    {kSs3,    'X',   0, PcKey::keypad_equals,   0,       X},
    {kSs3,    'j',   0, PcKey::keypad_star,     0,       X | St | R},
    {kSs3,    'k',   0, PcKey::keypad_plus,     0,       X | St | R},
    {kSs3,    'l',   0, PcKey::keypad_comma,    0,       X | R},
    {kSs3,    'm',   0, PcKey::keypad_minus,    0,       X | St | R},
    {kSs3,    'n',   0, PcKey::keypad_period,   0,       X | St | R},
    {kSs3,    'o',   0, PcKey::keypad_slash,    0,       X | St | R},
    {kSs3,    'p',   0, PcKey::keypad_0,        0,       X | St | R},
    {kSs3,    'q',   0, PcKey::keypad_1,        0,       X | St | R},
    {kSs3,    'r',   0, PcKey::keypad_2,        0,       X | St | R},
    {kSs3,    's',   0, PcKey::keypad_3,        0,       X | St | R},
    {kSs3,    't',   0, PcKey::keypad_4,        0,       X | St | R},
    {kSs3,    'u',   0, PcKey::keypad_5,        0,       X | St | R},
    {kSs3,    'v',   0, PcKey::keypad_6,        0,       X | St | R},
    {kSs3,    'w',   0, PcKey::keypad_7,        0,       X | St | R},
    {kSs3,    'x',   0, PcKey::keypad_8,        0,       X | St | R},
    {kSs3,    'y',   0, PcKey::keypad_9,        0,       X | St | R},
};

// rxvt's Shift and Ctrl with the arrows: lower-case finals.
constexpr SequenceRow kLowerCaseForms[] = {
    // intro  final  n  key                     implied  senders
    {kCsi,    'a',   0, PcKey::up,              kShift,  R},
    {kCsi,    'b',   0, PcKey::down,            kShift,  R},
    {kCsi,    'c',   0, PcKey::right,           kShift,  R},
    {kCsi,    'd',   0, PcKey::left,            kShift,  R},
    {kSs3,    'a',   0, PcKey::up,              kCtrl,   R},
    {kSs3,    'b',   0, PcKey::down,            kCtrl,   R},
    {kSs3,    'c',   0, PcKey::right,           kCtrl,   R},
    {kSs3,    'd',   0, PcKey::left,            kCtrl,   R},
};

// The Linux console's F1 to F5: "CSI [ x".
constexpr SequenceRow kBracketForms[] = {
    // intro      final  n  key            implied  senders
    {kCsiBracket, 'A',   0, PcKey::f1,     0,       L},
    {kCsiBracket, 'B',   0, PcKey::f2,     0,       L},
    {kCsiBracket, 'C',   0, PcKey::f3,     0,       L},
    {kCsiBracket, 'D',   0, PcKey::f4,     0,       L},
    {kCsiBracket, 'E',   0, PcKey::f5,     0,       L},
};

// "CSI n ~", and with modifiers "CSI n;N ~" or one of rxvt's suffixes.
constexpr SequenceRow kNumberedForms[] = {
    // intro  final  n      key                     implied  senders
    {kCsi,    '~',   1,     PcKey::home,            0,       St | L | V | Sc},
    {kCsi,    '~',   2,     PcKey::insert,          0,       kAll},
    {kCsi,    '~',   3,     PcKey::del,             0,       kAll},
    {kCsi,    '~',   4,     PcKey::end,             0,       St | L | V | Sc},
    {kCsi,    '~',   5,     PcKey::page_up,         0,       kAll},
    {kCsi,    '~',   6,     PcKey::page_down,       0,       kAll},
    {kCsi,    '~',   7,     PcKey::home,            0,       R},
    {kCsi,    '~',   8,     PcKey::end,             0,       R},
    {kCsi,    '~',   11,    PcKey::f1,              0,       R},
    {kCsi,    '~',   12,    PcKey::f2,              0,       R},
    {kCsi,    '~',   13,    PcKey::f3,              0,       R | K},
    {kCsi,    '~',   14,    PcKey::f4,              0,       R},
    {kCsi,    '~',   15,    PcKey::f5,              0,       X | K | St | R | V | Sc},
    {kCsi,    '~',   17,    PcKey::f6,              0,       kAll},
    {kCsi,    '~',   18,    PcKey::f7,              0,       kAll},
    {kCsi,    '~',   19,    PcKey::f8,              0,       kAll},
    {kCsi,    '~',   20,    PcKey::f9,              0,       kAll},
    {kCsi,    '~',   21,    PcKey::f10,             0,       kAll},
    // rxvt and the Linux console send these for Shift+F1 and Shift+F2 as
    // well; F11 and F12 win.
    {kCsi,    '~',   23,    PcKey::f11,             0,       kAll},
    {kCsi,    '~',   24,    PcKey::f12,             0,       kAll},
    // F13 to F20, which the VT220, the Linux console and rxvt send for
    // Shift+F3 to Shift+F10.
    {kCsi,    '~',   25,    PcKey::f3,              kShift,  R | L | V},
    {kCsi,    '~',   26,    PcKey::f4,              kShift,  R | L | V},
    {kCsi,    '~',   28,    PcKey::f5,              kShift,  R | L | V},
    {kCsi,    '~',   29,    PcKey::f6,              kShift,  R | L | V},
    {kCsi,    '~',   31,    PcKey::f7,              kShift,  R | L | V},
    {kCsi,    '~',   32,    PcKey::f8,              kShift,  R | L | V},
    {kCsi,    '~',   33,    PcKey::f9,              kShift,  R | L | V},
    {kCsi,    '~',   34,    PcKey::f10,             kShift,  R | L | V},
    {kCsi,    '~',   57427, PcKey::keypad_centre,   0,       K},
};

// st, out of keypad mode, sends ECMA-48 editing commands for its edit keys.
// From any other terminal "CSI P" is F1 and "CSI M" starts a mouse report.
constexpr SequenceRow kEditingForms[] = {
    // intro  final  n  key             implied  senders
    {kCsi,    'h',   4, PcKey::insert,  0,       St},   // insert mode on
    {kCsi,    'l',   4, PcKey::insert,  kShift,  St},   // insert mode off
    {kCsi,    'L',   0, PcKey::insert,  kCtrl,   St},   // insert a line
    {kCsi,    'P',   0, PcKey::del,     0,       St},   // delete a character
    {kCsi,    'K',   2, PcKey::del,     kShift,  St},   // erase the line
    {kCsi,    'M',   0, PcKey::del,     kCtrl,   St},   // delete a line
    {kCsi,    'J',   2, PcKey::home,    kShift,  St},   // erase the screen
    {kCsi,    'K',   0, PcKey::end,     kShift,  St},   // erase to the line's end
    {kCsi,    'J',   0, PcKey::end,     kCtrl,   St},   // erase to the screen's end
};

// SS3 X is PuTTY's F9 in its "VT100+" mode, and xterm's keypad '=' in
// application keypad mode. Where TERM names xterm it is F9: PuTTY sends
// it whenever F9 is pressed in that mode and keeps TERM=xterm, while
// xterm sends it only in a mode that halvm never switches on, from a
// keypad key that a PC keyboard does not have. Elsewhere it stays the
// keypad's '=' (kKeypadForms).
constexpr SequenceRow kXtermOnlyForms[] = {
    // intro  final  n  key         implied  senders
    {kSs3,    'X',   0, PcKey::f9,  0,       X},
};

constexpr FormTable kFormTables[] = {
    // form         rows              only from senders
    {"letters",     kLetterForms,     false},
    {"keypad",      kKeypadForms,     false},
    {"lower-case",  kLowerCaseForms,  false},
    {"bracket",     kBracketForms,    false},
    {"numbered",    kNumberedForms,   false},
    {"editing",     kEditingForms,    true},
    {"xterm only",  kXtermOnlyForms,  true},
};

// Strings that one terminal program sends for keys and that no control
// sequence's grammar reads whole: terminology's Alt+F1 to Alt+F4 (its own
// key table's "CSI O 3 P" ..., where the CSI ends at the O).
constexpr ProgramKeyString kProgramKeyStrings[] = {
    // program                     bytes          key         implied
    {TerminalProgram::terminology, "\x1b[O3P",    PcKey::f1,  modifier::alt},
    {TerminalProgram::terminology, "\x1b[O3Q",    PcKey::f2,  modifier::alt},
    {TerminalProgram::terminology, "\x1b[O3R",    PcKey::f3,  modifier::alt},
    {TerminalProgram::terminology, "\x1b[O3S",    PcKey::f4,  modifier::alt},
};

// kitty's private-use numbers for the keys of the PC's table. As with
// xterm's and st's F13 and up, F13 to F24 are Shift+F1 to Shift+F12 and
// F25 to F35 Ctrl+F1 to Ctrl+F11. The lock, media and lone modifier keys
// are not here: the PC queues none of them.
constexpr FunctionalKeyRow kFunctionalKeys[] = {
    // code   key                     implied
    {57361,   PcKey::print_screen,    0},
    {57376,   PcKey::f1,              kShift},
    {57377,   PcKey::f2,              kShift},
    {57378,   PcKey::f3,              kShift},
    {57379,   PcKey::f4,              kShift},
    {57380,   PcKey::f5,              kShift},
    {57381,   PcKey::f6,              kShift},
    {57382,   PcKey::f7,              kShift},
    {57383,   PcKey::f8,              kShift},
    {57384,   PcKey::f9,              kShift},
    {57385,   PcKey::f10,             kShift},
    {57386,   PcKey::f11,             kShift},
    {57387,   PcKey::f12,             kShift},
    {57388,   PcKey::f1,              kCtrl},
    {57389,   PcKey::f2,              kCtrl},
    {57390,   PcKey::f3,              kCtrl},
    {57391,   PcKey::f4,              kCtrl},
    {57392,   PcKey::f5,              kCtrl},
    {57393,   PcKey::f6,              kCtrl},
    {57394,   PcKey::f7,              kCtrl},
    {57395,   PcKey::f8,              kCtrl},
    {57396,   PcKey::f9,              kCtrl},
    {57397,   PcKey::f10,             kCtrl},
    {57398,   PcKey::f11,             kCtrl},
    {57399,   PcKey::keypad_0,        0},
    {57400,   PcKey::keypad_1,        0},
    {57401,   PcKey::keypad_2,        0},
    {57402,   PcKey::keypad_3,        0},
    {57403,   PcKey::keypad_4,        0},
    {57404,   PcKey::keypad_5,        0},
    {57405,   PcKey::keypad_6,        0},
    {57406,   PcKey::keypad_7,        0},
    {57407,   PcKey::keypad_8,        0},
    {57408,   PcKey::keypad_9,        0},
    {57409,   PcKey::keypad_period,   0},
    {57410,   PcKey::keypad_slash,    0},
    {57411,   PcKey::keypad_star,     0},
    {57412,   PcKey::keypad_minus,    0},
    {57413,   PcKey::keypad_plus,     0},
    {57414,   PcKey::enter,           0},
    {57415,   PcKey::keypad_equals,   0},
    {57416,   PcKey::keypad_comma,    0},
    {57417,   PcKey::left,            0},
    {57418,   PcKey::right,           0},
    {57419,   PcKey::up,              0},
    {57420,   PcKey::down,            0},
    {57421,   PcKey::page_up,         0},
    {57422,   PcKey::page_down,       0},
    {57423,   PcKey::home,            0},
    {57424,   PcKey::end,             0},
    {57425,   PcKey::insert,          0},
    {57426,   PcKey::del,             0},
    {57427,   PcKey::keypad_centre,   0},
};

constexpr bool same_form(const SequenceRow& a, const SequenceRow& b) {
    return a.intro == b.intro && a.final_byte == b.final_byte && a.number == b.number;
}

// Within one table, or across the tables consulted for every terminal, a
// form in two rows would make one of them dead.
constexpr bool each_form_once() {
    for (std::size_t f = 0; f < std::size(kFormTables); ++f)
        for (std::size_t i = 0; i < kFormTables[f].rows.size(); ++i)
            for (std::size_t g = f; g < std::size(kFormTables); ++g) {
                const bool apart = kFormTables[f].only_from_senders != kFormTables[g].only_from_senders;
                if (g != f && apart) continue;
                for (std::size_t j = g == f ? i + 1 : 0; j < kFormTables[g].rows.size(); ++j)
                    if (same_form(kFormTables[f].rows[i], kFormTables[g].rows[j])) return false;
            }
    return true;
}
static_assert(each_form_once(), "each sequence form has one row");

constexpr bool functional_keys_in_order() {
    for (std::size_t i = 1; i < std::size(kFunctionalKeys); ++i)
        if (kFunctionalKeys[i - 1].code >= kFunctionalKeys[i].code) return false;
    return true;
}
static_assert(functional_keys_in_order(), "one row per code point, in order");

static_assert(find_suffix_final('$')->modifiers == kShift &&
                  find_suffix_final('^')->modifiers == kCtrl &&
                  find_suffix_final('@')->modifiers == (kCtrl | kShift),
              "the suffixes count modifiers as the tables do");

const SequenceRow* find_in(std::span<const SequenceRow> rows, SequenceIntro intro,
                           std::uint8_t final_byte, std::uint32_t number) {
    for (const SequenceRow& row : rows)
        if (row.intro == intro && row.final_byte == final_byte && row.number == number)
            return &row;
    return nullptr;
}

}  // namespace

std::span<const FormTable> form_tables() { return kFormTables; }

const SequenceRow* find_numbered_form(std::uint32_t number) {
    return number == 0 ? nullptr : find_in(kNumberedForms, kCsi, '~', number);
}

const SequenceRow* find_lettered_form(SequenceIntro intro, std::uint8_t final_byte, TerminalFamily family) {
    if (const SequenceRow* row = find_in(kXtermOnlyForms, intro, final_byte, 0))
        if ((row->senders & family_senders(family)) != 0) return row;
    for (std::span<const SequenceRow> rows : {std::span<const SequenceRow>(kLetterForms),
                                              std::span<const SequenceRow>(kKeypadForms),
                                              std::span<const SequenceRow>(kLowerCaseForms),
                                              std::span<const SequenceRow>(kBracketForms)})
        if (const SequenceRow* row = find_in(rows, intro, final_byte, 0)) return row;
    return nullptr;
}

const SequenceRow* find_editing_form(std::uint8_t final_byte, std::size_t param_count,
                                     std::uint32_t param, TerminalFamily family) {
    if (param_count > 1) return nullptr;
    const SequenceRow* row = find_in(kEditingForms, kCsi, final_byte, param);
    return row != nullptr && (row->senders & family_senders(family)) != 0 ? row : nullptr;
}

void add_program_key_strings(KeyStrings& strings, TerminalProgram program) {
    for (const ProgramKeyString& s : kProgramKeyStrings)
        if (s.program == program)
            strings.add({reinterpret_cast<const std::uint8_t*>(s.bytes.data()), s.bytes.size()}, s.key, s.implied);
}

const FunctionalKeyRow* find_functional_key(char32_t code) {
    for (const FunctionalKeyRow& row : kFunctionalKeys)
        if (row.code == code) return &row;
    return nullptr;
}

}  // namespace halvm
