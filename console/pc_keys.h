#pragma once
// The PC's key codes, which both systems' keyboards give: the keys, the
// modifier bits and the rules by which a key with its modifiers becomes
// the PC's key text.

#include <cstdint>

#include "console/key_text.h"

namespace halvm {

// The keys that terminals send as control sequences, and the few character
// keys whose PC codes change with a modifier.
enum class PcKey : std::uint8_t {
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    home, up, page_up, left, right, end, down, page_down, insert, del,
    keypad_centre,
    tab, enter, escape, backspace,
    keypad_0, keypad_1, keypad_2, keypad_3, keypad_4,
    keypad_5, keypad_6, keypad_7, keypad_8, keypad_9,
    keypad_star, keypad_plus, keypad_comma, keypad_minus,
    keypad_period, keypad_slash, keypad_equals,
    print_screen,
};

// The modifier parameter N of "CSI 1;N x" less one, as bits.
namespace modifier {
inline constexpr std::uint8_t shift = 1;
inline constexpr std::uint8_t alt = 2;
inline constexpr std::uint8_t ctrl = 4;
inline constexpr std::uint8_t meta = 8;  // the Alt key under another name
}  // namespace modifier

// The one modifier that counts on a PC: Alt over Ctrl, Ctrl over Shift.
enum class HeldModifier { none, shift, ctrl, alt };
HeldModifier held_modifier(std::uint8_t bits);

// The PC's key text for `key` with the modifiers `bits`; empty when the PC
// has no code for that combination (the key is dropped).
KeyText pc_key_text(PcKey key, std::uint8_t bits);

// One key as a keyboard read it, before the PC's rules make it a key
// text: a PC key or a character with its modifier bits, a byte typed as it
// stands, or nothing (what was read is no key). Both systems' keyboards
// give one, so that the PC's rules are applied in one place.
struct KeyPress {
    enum class Kind : std::uint8_t {
        none,
        pc_key,     // `key` with `bits`
        // A character key: the code point `code` with `bits`, as "ESC char"
        // (Alt) or "CSI code;N u" report it; `shifted` is the character it
        // types with Shift where the terminal says so (0 when not).
        character,
        typed,      // the byte `code`, already the PC's character
    };
    Kind kind = Kind::none;
    PcKey key = PcKey::f1;
    std::uint8_t bits = 0;
    char32_t code = 0;
    char32_t shifted = 0;

    static constexpr KeyPress none() { return {}; }
    static constexpr KeyPress pc(PcKey key, std::uint8_t bits) { return {Kind::pc_key, key, bits, 0, 0}; }
    static constexpr KeyPress character(char32_t code, char32_t shifted, std::uint8_t bits) {
        return {Kind::character, PcKey::f1, bits, code, shifted};
    }
    static constexpr KeyPress typed(std::uint8_t byte) { return {Kind::typed, PcKey::f1, 0, byte, 0}; }
};

// The PC's key text for a key press; empty for none, and where the PC has
// no code for it (the key is dropped).
KeyText key_press_text(const KeyPress& press);

// The one place where a key press becomes a reader's decision (the
// decoder's Decoded, the record reader's RecordKey): `key` with the PC's
// text, or `dropped` where the PC has no code for the press. `rest` are
// the decision's further fields.
template <typename Decision, typename... Rest>
Decision decided(const KeyPress& press, Rest... rest) {
    using Status = typename Decision::Status;
    const KeyText text = key_press_text(press);
    return Decision{text.empty() ? Status::dropped : Status::key, text, rest...};
}

}  // namespace halvm
