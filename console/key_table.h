#pragma once
// What the keys mean: the PC's key codes with their modifier rules, and the
// sequences each terminal family sends for those keys.

#include <cstdint>
#include <span>

#include "console/csi_parser.h"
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

// One sequence form: "CSI n ~" forms carry their number, the others are
// told apart by their final byte alone (number 0).
struct SequenceRow {
    SequenceIntro intro;
    std::uint8_t final_byte;
    std::uint8_t number;
    PcKey key;
    std::uint8_t implied;  // modifier bits the form itself stands for
};

// The forms each terminal family sends, one table per family.
std::span<const SequenceRow> xterm_sequences();
std::span<const SequenceRow> vt220_linux_sequences();
std::span<const SequenceRow> rxvt_sequences();

// The row for a form in any family's table, or null.
const SequenceRow* find_sequence_row(SequenceIntro intro, std::uint8_t final_byte,
                                     std::uint32_t number);

// rxvt ends "CSI n ~" forms with another byte to say Shift, Ctrl or both.
// The modifier bits of such a final byte ('~' gives 0); false for any
// other byte.
bool suffix_modifiers(std::uint8_t final_byte, std::uint8_t& bits);

// A character key with modifiers, as "ESC char" (Alt) or "CSI code;N u"
// report it. `code` is a Unicode code point; `shifted` is the character
// the key types with Shift when the terminal says so (0 when not).
KeyText character_key_text(char32_t code, char32_t shifted, std::uint8_t bits);

// The key text for Alt and the byte that follows ESC: a PC code for
// letters (either case, and their Ctrl bytes), digits, '-' and '='; the
// space for Alt+Space; empty for the rest.
KeyText alt_byte_text(std::uint8_t byte);

}  // namespace halvm
