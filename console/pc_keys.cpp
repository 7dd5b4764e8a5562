#include "console/pc_keys.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "console/key_charset.h"

namespace halvm {

namespace {

constexpr KeyText ext(std::uint8_t code) { return KeyText::extended(code); }
constexpr KeyText chr(std::uint8_t code) { return KeyText::character(code); }
constexpr KeyText kDropped = KeyText::none();

struct PcKeyRow {
    PcKey key;
    KeyText plain;
    KeyText shift;
    KeyText ctrl;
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
    // Print Screen alone is the PC's own (it prints); only Ctrl+PrtSc is queued.
    {PcKey::print_screen,      kDropped,  kDropped,  ext(114),  kDropped},
};

constexpr bool pc_keys_in_order() {
    for (std::size_t i = 0; i < std::size(kPcKeys); ++i)
        if (static_cast<std::size_t>(kPcKeys[i].key) != i) return false;
    return static_cast<std::size_t>(PcKey::print_screen) + 1 == std::size(kPcKeys);
}
static_assert(pc_keys_in_order(), "one row per PcKey, in order");

// The PC's Alt codes are its keys' scan codes: the letter rows left to
// right, then the digit row.
struct AltRow {
    std::string_view keys;
    std::uint8_t first_code;
};

constexpr AltRow kAltRows[] = {
    {"qwertyuiop",    16},
    {"asdfghjkl",     30},
    {"zxcvbnm",       44},
    {"1234567890-=",  120},
};

constexpr auto kAltCodes = [] {
    std::array<std::uint8_t, 128> codes{};
    for (const AltRow& row : kAltRows) {
        for (std::size_t i = 0; i < row.keys.size(); ++i) {
            const auto key = static_cast<std::uint8_t>(row.keys[i]);
            const auto code = static_cast<std::uint8_t>(row.first_code + i);
            codes[key] = code;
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
    if (code == 0) return ext(3);  // NUL is Ctrl+2
    // Private-use code points are kitty's keypad, media and lone
    // modifier keys, none of which the PC queues.
    if (code >= 0xE000 && code <= 0xF8FF) return kDropped;
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kDropped;
    return chr(cp437_byte(code).value_or('?'));
}

KeyText ctrl_character_text(char32_t code) {
    if (code >= 'a' && code <= 'z') return chr(static_cast<std::uint8_t>(code - 0x60));
    if (code >= 'A' && code <= 'Z') return chr(static_cast<std::uint8_t>(code - 0x40));
    for (const CtrlRow& row : kCtrlCharacters)
        if (row.key == code) return row.text;
    return kDropped;
}

}  // namespace

HeldModifier held_modifier(std::uint8_t bits) {
    if (bits & (modifier::alt | modifier::meta)) return HeldModifier::alt;
    if (bits & modifier::ctrl) return HeldModifier::ctrl;
    if (bits & modifier::shift) return HeldModifier::shift;
    return HeldModifier::none;
}

KeyText pc_key_text(PcKey key, std::uint8_t bits) {
    const PcKeyRow& row = kPcKeys[static_cast<std::size_t>(key)];
    switch (held_modifier(bits)) {
    case HeldModifier::none: return row.plain;
    case HeldModifier::shift: return row.shift;
    case HeldModifier::ctrl: return row.ctrl;
    case HeldModifier::alt: return row.alt;
    }
    return kDropped;
}


namespace {

// The key text for Alt and the byte that follows ESC: a PC code for
// letters (either case, and their Ctrl bytes), digits, '-' and '='; the
// space for Alt+Space; empty for the rest.
KeyText alt_byte_text(std::uint8_t byte) {
    if (byte == ' ') return chr(' ');  // the PC types the space with Alt held
    // Ctrl+Alt+letter: Alt wins. Backspace, Tab, Ctrl+Enter and Enter send
    // Ctrl+letter bytes of their own and stay themselves.
    if (byte >= 1 && byte <= 26 && byte != 8 && byte != 9 && byte != 10 && byte != 13)
        byte = static_cast<std::uint8_t>(byte + 0x60);
    if (byte < kAltCodes.size() && kAltCodes[byte] != 0) return ext(kAltCodes[byte]);
    return kDropped;
}

// A character key with modifiers, as "ESC char" (Alt) or "CSI code;N u"
// report it. `code` is a Unicode code point; `shifted` is the character
// the key types with Shift when the terminal says so (0 when not).
KeyText character_key_text(char32_t code, char32_t shifted, std::uint8_t bits) {
    switch (code) {
    case 9: return pc_key_text(PcKey::tab, bits);
    case 13: return pc_key_text(PcKey::enter, bits);
    case 27: return pc_key_text(PcKey::escape, bits);
    case 127: return pc_key_text(PcKey::backspace, bits);
    default: break;
    }
    switch (held_modifier(bits)) {
    case HeldModifier::alt:
        return code < 0x80 ? alt_byte_text(static_cast<std::uint8_t>(code)) : kDropped;
    case HeldModifier::ctrl:
        return ctrl_character_text(code);
    case HeldModifier::shift:
        if (shifted != 0) return typed_character_text(shifted);
        if (code >= 'a' && code <= 'z') return chr(static_cast<std::uint8_t>(code - 0x20));
        if ((code >= 'A' && code <= 'Z') || code == ' ') return chr(static_cast<std::uint8_t>(code));
        // What Shift types on any other key depends on the layout.
        return kDropped;
    case HeldModifier::none:
        break;
    }
    return typed_character_text(code);
}

}  // namespace

KeyText key_press_text(const KeyPress& press) {
    switch (press.kind) {
    case KeyPress::Kind::none: return kDropped;
    case KeyPress::Kind::pc_key: return pc_key_text(press.key, press.bits);
    case KeyPress::Kind::character: return character_key_text(press.code, press.shifted, press.bits);
    case KeyPress::Kind::typed: return chr(static_cast<std::uint8_t>(press.code));
    }
    return kDropped;
}

}  // namespace halvm
