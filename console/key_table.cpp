/*
 * Turns a key and its modifier bits into the text a PC program reads, and finds which key a
 * terminal's control sequence stands for. Both rest on constant tables whose row order and
 * uniqueness are checked while compiling. find_sequence_row yields a row with a PcKey and implied
 * modifier bits, the two things pc_key_text works from. Characters enter through
 * character_key_text, which passes Tab, Enter, Esc and Backspace to pc_key_text and splits the
 * rest by the one modifier that counts. An empty KeyText means the key is dropped. Nothing here
 * changes at run time, so calls may come in any order.
 */
#include "console/key_table.h"

#include <array>
#include <string_view>

#include "console/key_charset.h"

namespace halvm {

namespace {

// Two bytes, 0 and then `code`; chr below makes one byte. ext(3) and chr(3) are therefore
// different keys: Ctrl+2 and Ctrl+C.
constexpr KeyText ext(std::uint8_t code) { return KeyText::extended(code); }
constexpr KeyText chr(std::uint8_t code) { return KeyText::character(code); }
// The same empty text that stands for no key, so a reader of the text alone cannot tell a dropped
// key from none.
constexpr KeyText kDropped = KeyText::none();

// One column per HeldModifier. Combinations have no column of their own: Ctrl+Shift+F1 is reduced
// to Ctrl first and reads ext(94).
struct PcKeyRow {
    // Read only by the order check below; the lookup goes by row position.
    PcKey key;
    KeyText plain;
    KeyText shift;
    KeyText ctrl;
    // Serves Meta as well, which held_modifier folds into Alt.
    KeyText alt;
};

// The PC's codes, one row per key in PcKey's order.
constexpr PcKeyRow kPcKeys[] = {
    // key                     plain      shift      ctrl       alt
    {PcKey::f1,                ext(59),   ext(84),   ext(94),   ext(104)},
    {PcKey::f2,                ext(60),   ext(85),   ext(95),   ext(105)},
    {PcKey::f3,                ext(61),   ext(86),   ext(96),   ext(106)},
    {PcKey::f4,                ext(62),   ext(87),   ext(97),   ext(107)},
    {PcKey::f5,                ext(63),   ext(88),   ext(98),   ext(108)},
    {PcKey::f6,                ext(64),   ext(89),   ext(99),   ext(109)},
    {PcKey::f7,                ext(65),   ext(90),   ext(100),  ext(110)},
    {PcKey::f8,                ext(66),   ext(91),   ext(101),  ext(111)},
    {PcKey::f9,                ext(67),   ext(92),   ext(102),  ext(112)},
    {PcKey::f10,               ext(68),   ext(93),   ext(103),  ext(113)},
    {PcKey::f11,               ext(133),  ext(135),  ext(137),  ext(139)},
    {PcKey::f12,               ext(134),  ext(136),  ext(138),  ext(140)},
    // Shift with a cursor or edit key is the key alone.
    {PcKey::home,              ext(71),   ext(71),   ext(119),  kDropped},
    {PcKey::up,                ext(72),   ext(72),   kDropped,  kDropped},
    {PcKey::page_up,           ext(73),   ext(73),   ext(132),  kDropped},
    {PcKey::left,              ext(75),   ext(75),   ext(115),  kDropped},
    {PcKey::right,             ext(77),   ext(77),   ext(116),  kDropped},
    {PcKey::end,               ext(79),   ext(79),   ext(117),  kDropped},
    {PcKey::down,              ext(80),   ext(80),   kDropped,  kDropped},
    {PcKey::page_down,         ext(81),   ext(81),   ext(118),  kDropped},
    {PcKey::insert,            ext(82),   ext(82),   kDropped,  kDropped},
    {PcKey::del,               ext(83),   ext(83),   kDropped,  kDropped},
    {PcKey::keypad_centre,     kDropped,  kDropped,  kDropped,  kDropped},
    {PcKey::tab,               chr(9),    ext(15),   kDropped,  kDropped},
    {PcKey::enter,             chr(13),   chr(13),   chr(10),   kDropped},
    {PcKey::escape,            chr(27),   chr(27),   chr(27),   kDropped},
    {PcKey::backspace,         chr(127),  chr(127),  chr(127),  kDropped},
    {PcKey::keypad_0,          chr('0'),  chr('0'),  kDropped,  kDropped},
    {PcKey::keypad_1,          chr('1'),  chr('1'),  kDropped,  kDropped},
    {PcKey::keypad_2,          chr('2'),  chr('2'),  kDropped,  kDropped},
    {PcKey::keypad_3,          chr('3'),  chr('3'),  kDropped,  kDropped},
    {PcKey::keypad_4,          chr('4'),  chr('4'),  kDropped,  kDropped},
    {PcKey::keypad_5,          chr('5'),  chr('5'),  kDropped,  kDropped},
    {PcKey::keypad_6,          chr('6'),  chr('6'),  kDropped,  kDropped},
    {PcKey::keypad_7,          chr('7'),  chr('7'),  kDropped,  kDropped},
    {PcKey::keypad_8,          chr('8'),  chr('8'),  kDropped,  kDropped},
    {PcKey::keypad_9,          chr('9'),  chr('9'),  kDropped,  kDropped},
    {PcKey::keypad_star,       chr('*'),  chr('*'),  kDropped,  kDropped},
    {PcKey::keypad_plus,       chr('+'),  chr('+'),  kDropped,  kDropped},
    {PcKey::keypad_comma,      chr(','),  chr(','),  kDropped,  kDropped},
    {PcKey::keypad_minus,      chr('-'),  chr('-'),  kDropped,  kDropped},
    {PcKey::keypad_period,     chr('.'),  chr('.'),  kDropped,  kDropped},
    {PcKey::keypad_slash,      chr('/'),  chr('/'),  kDropped,  kDropped},
    {PcKey::keypad_equals,     chr('='),  chr('='),  kDropped,  kDropped},
};

// pc_key_text uses the enum value as the row index, so a row out of place would give one key the
// codes of another.
constexpr bool pc_keys_in_order() {
    for (std::size_t i = 0; i < std::size(kPcKeys); ++i)
        if (static_cast<std::size_t>(kPcKeys[i].key) != i) return false;
    // The loop sees only the rows that exist; this catches missing ones at the end. keypad_equals
    // has the value 43 and there are 44 rows. An enumerator added after it has to be named here
    // instead, or its missing row would go unnoticed.
    return static_cast<std::size_t>(PcKey::keypad_equals) + 1 == std::size(kPcKeys);
}
static_assert(pc_keys_in_order(), "one row per PcKey, in order");

constexpr SequenceIntro kCsi = SequenceIntro::csi;
constexpr SequenceIntro kSs3 = SequenceIntro::ss3;
constexpr SequenceIntro kCsiBracket = SequenceIntro::csi_bracket;
constexpr std::uint8_t kShift = modifier::shift;
constexpr std::uint8_t kCtrl = modifier::ctrl;

// xterm and the terminals that copy it (VTE, Konsole, kitty, Alacritty,
// foot, WezTerm, iTerm2, Windows Terminal, PuTTY), and screen and tmux,
// which pass these through. Modifiers come as a parameter: CSI 1;N x,
// CSI n;N ~.
constexpr SequenceRow kXtermSequences[] = {
    // intro  final  n    key                     implied
    {kCsi,    'A',   0,   PcKey::up,              0},
    {kCsi,    'B',   0,   PcKey::down,            0},
    {kCsi,    'C',   0,   PcKey::right,           0},
    {kCsi,    'D',   0,   PcKey::left,            0},
    {kCsi,    'H',   0,   PcKey::home,            0},
    {kCsi,    'F',   0,   PcKey::end,             0},
    {kCsi,    'E',   0,   PcKey::keypad_centre,   0},
    {kCsi,    'P',   0,   PcKey::f1,              0},
    {kCsi,    'Q',   0,   PcKey::f2,              0},
    // Also the form of a cursor position report, which halvm never asks for.
    {kCsi,    'R',   0,   PcKey::f3,              0},
    {kCsi,    'S',   0,   PcKey::f4,              0},
    {kCsi,    'Z',   0,   PcKey::tab,             kShift},
    {kCsi,    '~',   2,   PcKey::insert,          0},
    {kCsi,    '~',   3,   PcKey::del,             0},
    {kCsi,    '~',   5,   PcKey::page_up,         0},
    {kCsi,    '~',   6,   PcKey::page_down,       0},
    {kCsi,    '~',   15,  PcKey::f5,              0},
    {kCsi,    '~',   17,  PcKey::f6,              0},
    {kCsi,    '~',   18,  PcKey::f7,              0},
    {kCsi,    '~',   19,  PcKey::f8,              0},
    {kCsi,    '~',   20,  PcKey::f9,              0},
    {kCsi,    '~',   21,  PcKey::f10,             0},
    // rxvt sends these for Shift+F1 and Shift+F2 as well; F11 and F12 win.
    {kCsi,    '~',   23,  PcKey::f11,             0},
    {kCsi,    '~',   24,  PcKey::f12,             0},
    // Application cursor keys.
    {kSs3,    'A',   0,   PcKey::up,              0},
    {kSs3,    'B',   0,   PcKey::down,            0},
    {kSs3,    'C',   0,   PcKey::right,           0},
    {kSs3,    'D',   0,   PcKey::left,            0},
    {kSs3,    'H',   0,   PcKey::home,            0},
    {kSs3,    'F',   0,   PcKey::end,             0},
    {kSs3,    'E',   0,   PcKey::keypad_centre,   0},
    {kSs3,    'P',   0,   PcKey::f1,              0},
    {kSs3,    'Q',   0,   PcKey::f2,              0},
    {kSs3,    'R',   0,   PcKey::f3,              0},
    {kSs3,    'S',   0,   PcKey::f4,              0},
    // Application keypad.
    {kSs3,    'M',   0,   PcKey::enter,           0},
    {kSs3,    'X',   0,   PcKey::keypad_equals,   0},
    {kSs3,    'j',   0,   PcKey::keypad_star,     0},
    {kSs3,    'k',   0,   PcKey::keypad_plus,     0},
    {kSs3,    'l',   0,   PcKey::keypad_comma,    0},
    {kSs3,    'm',   0,   PcKey::keypad_minus,    0},
    {kSs3,    'n',   0,   PcKey::keypad_period,   0},
    {kSs3,    'o',   0,   PcKey::keypad_slash,    0},
    {kSs3,    'p',   0,   PcKey::keypad_0,        0},
    {kSs3,    'q',   0,   PcKey::keypad_1,        0},
    {kSs3,    'r',   0,   PcKey::keypad_2,        0},
    {kSs3,    's',   0,   PcKey::keypad_3,        0},
    {kSs3,    't',   0,   PcKey::keypad_4,        0},
    {kSs3,    'u',   0,   PcKey::keypad_5,        0},
    {kSs3,    'v',   0,   PcKey::keypad_6,        0},
    {kSs3,    'w',   0,   PcKey::keypad_7,        0},
    {kSs3,    'x',   0,   PcKey::keypad_8,        0},
    {kSs3,    'y',   0,   PcKey::keypad_9,        0},
};

// The VT220 and the Linux console.
constexpr SequenceRow kVt220LinuxSequences[] = {
    // intro      final  n    key                     implied
    {kCsi,        '~',   1,   PcKey::home,            0},
    {kCsi,        '~',   4,   PcKey::end,             0},
    {kCsiBracket, 'A',   0,   PcKey::f1,              0},
    {kCsiBracket, 'B',   0,   PcKey::f2,              0},
    {kCsiBracket, 'C',   0,   PcKey::f3,              0},
    {kCsiBracket, 'D',   0,   PcKey::f4,              0},
    {kCsiBracket, 'E',   0,   PcKey::f5,              0},
    {kCsi,        'G',   0,   PcKey::keypad_centre,   0},
    // F13 to F20, which the Linux console and rxvt send for Shift+F3 to
    // Shift+F10.
    {kCsi,        '~',   25,  PcKey::f3,              kShift},
    {kCsi,        '~',   26,  PcKey::f4,              kShift},
    {kCsi,        '~',   28,  PcKey::f5,              kShift},
    {kCsi,        '~',   29,  PcKey::f6,              kShift},
    {kCsi,        '~',   31,  PcKey::f7,              kShift},
    {kCsi,        '~',   32,  PcKey::f8,              kShift},
    {kCsi,        '~',   33,  PcKey::f9,              kShift},
    {kCsi,        '~',   34,  PcKey::f10,             kShift},
};

// rxvt and urxvt. Their modifiers come as the final byte ('$', '^', '@'
// for the '~' forms) or as a different final letter.
constexpr SequenceRow kRxvtSequences[] = {
    // intro  final  n    key                     implied
    {kCsi,    '~',   7,   PcKey::home,            0},
    {kCsi,    '~',   8,   PcKey::end,             0},
    {kCsi,    '~',   11,  PcKey::f1,              0},
    {kCsi,    '~',   12,  PcKey::f2,              0},
    {kCsi,    '~',   13,  PcKey::f3,              0},
    {kCsi,    '~',   14,  PcKey::f4,              0},
    {kCsi,    'a',   0,   PcKey::up,              kShift},
    {kCsi,    'b',   0,   PcKey::down,            kShift},
    {kCsi,    'c',   0,   PcKey::right,           kShift},
    {kCsi,    'd',   0,   PcKey::left,            kShift},
    {kSs3,    'a',   0,   PcKey::up,              kCtrl},
    {kSs3,    'b',   0,   PcKey::down,            kCtrl},
    {kSs3,    'c',   0,   PcKey::right,           kCtrl},
    {kSs3,    'd',   0,   PcKey::left,            kCtrl},
};

// Both the lookup and the uniqueness check walk this list, so a new family's table must be added
// here to be found at all. The order of the tables does not affect the result, since no form
// occurs twice.
constexpr std::span<const SequenceRow> kFamilies[] = {
    kXtermSequences,
    kVt220LinuxSequences,
    kRxvtSequences,
};

// Compares just the fields that find_sequence_row matches on. The key and implied bits are left
// out on purpose: two rows with one form but different keys are the very conflict to catch.
constexpr bool same_form(const SequenceRow& a, const SequenceRow& b) {
    return a.intro == b.intro && a.final_byte == b.final_byte && a.number == b.number;
}

// A form in two rows would make one of them dead.
constexpr bool each_form_once() {
    // Visits each pair of rows once. Within one table j starts after i, so a row is never compared
    // with itself; in a later table it starts at 0.
    for (std::size_t f = 0; f < std::size(kFamilies); ++f)
        for (std::size_t i = 0; i < kFamilies[f].size(); ++i)
            for (std::size_t g = f; g < std::size(kFamilies); ++g)
                for (std::size_t j = g == f ? i + 1 : 0; j < kFamilies[g].size(); ++j)
                    if (same_form(kFamilies[f][i], kFamilies[g][j])) return false;
    return true;
}
// Adding "CSI 23 ~" to the rxvt table as Shift+F1, for example, stops the build, because the xterm
// table already has it as F11.
static_assert(each_form_once(), "each sequence form has one row");

// Links the last byte of a numbered form to the modifiers it reports.
struct SuffixRow {
    std::uint8_t final_byte;
    std::uint8_t bits;
};

// The sequence tables hold numbered forms only with '~'. A form such as "CSI 7 ^" is thus found by
// looking up 7 with '~', its Ctrl bit coming from here. '@' gives 4 | 1 = 5.
constexpr SuffixRow kSuffixes[] = {
    {'~', 0},
    {'$', kShift},
    {'^', kCtrl},
    {'@', kCtrl | kShift},
};

// The PC's Alt codes are its keys' scan codes: the letter rows left to
// right, then the digit row.
struct AltRow {
    // Neighbours get consecutive codes, so the order of the characters matters.
    std::string_view keys;
    std::uint8_t first_code;
};

// The codes run 16 to 25, 30 to 38, 44 to 50 and 120 to 131. '0' follows '9' as on the keyboard,
// so Alt+0 is 129 and not 119.
constexpr AltRow kAltRows[] = {
    {"qwertyuiop",    16},
    {"asdfghjkl",     30},
    {"zxcvbnm",       44},
    {"1234567890-=",  120},
};

// Spreads the rows into a table indexed by ASCII code, built while compiling. An entry of 0 means
// the character has no Alt code, which is unambiguous because no row produces 0.
constexpr auto kAltCodes = [] {
    std::array<std::uint8_t, 128> codes{};
    for (const AltRow& row : kAltRows) {
        for (std::size_t i = 0; i < row.keys.size(); ++i) {
            const auto key = static_cast<std::uint8_t>(row.keys[i]);
            // For 's', at index 1 of the second row, this is 30 + 1 = 31.
            const auto code = static_cast<std::uint8_t>(row.first_code + i);
            codes[key] = code;
            // Alt+Shift+Q arrives as 'Q' and must give the same code as Alt+Q, 16.
            if (key >= 'a' && key <= 'z') codes[key - 'a' + 'A'] = code;
        }
    }
    return codes;
}();

// Ctrl with a character key other than a letter: what the PC types.
struct CtrlRow {
    char32_t key;
    KeyText text;
};

// '2' and '@', '6' and '^', '-' and '_' are pairs on one key of the US layout, so either character
// gives the same text.
constexpr CtrlRow kCtrlCharacters[] = {
    {'2',   ext(3)},
    {'@',   ext(3)},
    {'6',   chr(30)},
    {'^',   chr(30)},
    {'-',   chr(31)},
    {'_',   chr(31)},
    {'[',   chr(27)},
    {'\\',  chr(28)},
    {']',   chr(29)},
    {' ',   chr(' ')},
};

// A character as typed with no modifier that changes it.
KeyText typed_character_text(char32_t code) {
    // Has to precede the conversion at the end, which maps ASCII to itself and would give the
    // single byte 0.
    if (code == 0) return ext(3);  // NUL is Ctrl+2
    // Private-use code points are kitty's keypad, media and lone
    // modifier keys, none of which the PC queues.
    if (code >= 0xE000 && code <= 0xF8FF) return kDropped;
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kDropped;
    // A character that code page 437 lacks, such as the euro sign, still counts as a key press and
    // arrives as '?'.
    return chr(cp437_byte(code).value_or('?'));
}

KeyText ctrl_character_text(char32_t code) {
    // 'a' is 0x61, so Ctrl+A gives 1 and Ctrl+Z gives 26. Capitals reach the same range by
    // subtracting 0x40.
    if (code >= 'a' && code <= 'z') return chr(static_cast<std::uint8_t>(code - 0x60));
    if (code >= 'A' && code <= 'Z') return chr(static_cast<std::uint8_t>(code - 0x40));
    for (const CtrlRow& row : kCtrlCharacters)
        if (row.key == code) return row.text;
    // Ctrl+1, for one, has no row and yields nothing.
    return kDropped;
}

}  // namespace

// Tests from the strongest modifier down, so the order of the lines is the rule itself: bits 5
// (Ctrl and Shift) give ctrl, bits 7 give alt. Bits above meta are ignored.
HeldModifier held_modifier(std::uint8_t bits) {
    if (bits & (modifier::alt | modifier::meta)) return HeldModifier::alt;
    if (bits & modifier::ctrl) return HeldModifier::ctrl;
    if (bits & modifier::shift) return HeldModifier::shift;
    return HeldModifier::none;
}

// `key` must be a real enumerator, as the index is not checked. Left with bits 5 counts as
// Ctrl+Left and gives ext(115).
KeyText pc_key_text(PcKey key, std::uint8_t bits) {
    const PcKeyRow& row = kPcKeys[static_cast<std::size_t>(key)];
    switch (held_modifier(bits)) {
    case HeldModifier::none: return row.plain;
    case HeldModifier::shift: return row.shift;
    case HeldModifier::ctrl: return row.ctrl;
    case HeldModifier::alt: return row.alt;
    }
    // The switch handles each HeldModifier, so this only supplies a value for the path after it.
    return kDropped;
}

// These views cover constants that live as long as the program, so callers may keep them.
std::span<const SequenceRow> xterm_sequences() { return kXtermSequences; }
std::span<const SequenceRow> vt220_linux_sequences() { return kVt220LinuxSequences; }
std::span<const SequenceRow> rxvt_sequences() { return kRxvtSequences; }

// Letter forms are stored with number 0, so "CSI 1;5 A" must be looked up with 0, not with its
// first parameter. `number` is wider than the stored byte and is compared without narrowing: 258
// does not match 2. The returned pointer leads into a constant table and stays valid.
const SequenceRow* find_sequence_row(SequenceIntro intro, std::uint8_t final_byte,
                                     std::uint32_t number) {
    // The first match is the only one, as each_form_once guarantees.
    for (std::span<const SequenceRow> family : kFamilies)
        for (const SequenceRow& row : family)
            if (row.intro == intro && row.final_byte == final_byte && row.number == number)
                return &row;
    return nullptr;
}

bool suffix_modifiers(std::uint8_t final_byte, std::uint8_t& bits) {
    for (const SuffixRow& row : kSuffixes) {
        if (row.final_byte == final_byte) {
            // Replaces what `bits` held instead of adding to it, so modifiers from another source
            // must be combined by the caller.
            bits = row.bits;
            return true;
        }
    }
    // `bits` is left as it was.
    return false;
}

KeyText character_key_text(char32_t code, char32_t shifted, std::uint8_t bits) {
    // These four go to the key table before the modifiers are split, since the general rules would
    // lose them: ctrl_character_text has no entry for 13, while Ctrl+Enter must give 10.
    switch (code) {
    case 9: return pc_key_text(PcKey::tab, bits);
    case 13: return pc_key_text(PcKey::enter, bits);
    case 27: return pc_key_text(PcKey::escape, bits);
    case 127: return pc_key_text(PcKey::backspace, bits);
    default: break;
    }
    switch (held_modifier(bits)) {
    case HeldModifier::alt:
        // The range test must come before the cast. U+0161 cut to a byte would be 0x61, 'a', and
        // pass for Alt+A.
        return code < 0x80 ? alt_byte_text(static_cast<std::uint8_t>(code)) : kDropped;
    case HeldModifier::ctrl:
        // `shifted` plays no part here: Ctrl+Shift+A reported as 'a' still gives 1.
        return ctrl_character_text(code);
    case HeldModifier::shift:
        // The terminal knows its layout, so its answer comes first: '2' with `shifted` '@' types
        // '@'.
        if (shifted != 0) return typed_character_text(shifted);
        if (code >= 'a' && code <= 'z') return chr(static_cast<std::uint8_t>(code - 0x20));
        // Already what Shift types, so it passes unchanged.
        if ((code >= 'A' && code <= 'Z') || code == ' ') return chr(static_cast<std::uint8_t>(code));
        // What Shift types on any other key depends on the layout.
        return kDropped;
    case HeldModifier::none:
        break;
    }
    // Reached only with no modifier held.
    return typed_character_text(code);
}

KeyText alt_byte_text(std::uint8_t byte) {
    // Comes first because the space has no entry in kAltCodes and would otherwise be dropped.
    if (byte == ' ') return chr(' ');  // the PC types the space with Alt held
    // Ctrl+Alt+letter: Alt wins. Backspace, Tab, Ctrl+Enter and Enter send
    // Ctrl+letter bytes of their own and stay themselves.
    if (byte >= 1 && byte <= 26 && byte != 8 && byte != 9 && byte != 10 && byte != 13)
        byte = static_cast<std::uint8_t>(byte + 0x60);
    // Byte 17, Ctrl+Q, has become 'q' by now and gives ext(16). The size test guards the index, so
    // bytes from 128 up are dropped, as are 8, 9, 10 and 13, whose entries are 0.
    if (byte < kAltCodes.size() && kAltCodes[byte] != 0) return ext(kAltCodes[byte]);
    return kDropped;
}

}  // namespace halvm
