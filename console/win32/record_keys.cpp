#include "console/win32/record_keys.h"

#include <cstdint>
#include <optional>

#include "console/pc_keys.h"

namespace halvm {

namespace {

constexpr RecordKey kSkipped{RecordKind::skipped, {}};


struct VkRow {
    WORD vk;
    PcKey key;
};

// Keys whose PC code comes from the key and its modifiers, not from the
// character typed. The separate cursor and edit keys carry ENHANCED_KEY and
// give the same codes as their keypad twins.
constexpr VkRow kVkKeys[] = {
    // vk            key
    {VK_F1,          PcKey::f1},
    {VK_F2,          PcKey::f2},
    {VK_F3,          PcKey::f3},
    {VK_F4,          PcKey::f4},
    {VK_F5,          PcKey::f5},
    {VK_F6,          PcKey::f6},
    {VK_F7,          PcKey::f7},
    {VK_F8,          PcKey::f8},
    {VK_F9,          PcKey::f9},
    {VK_F10,         PcKey::f10},
    {VK_F11,         PcKey::f11},
    {VK_F12,         PcKey::f12},
    {VK_HOME,        PcKey::home},
    {VK_UP,          PcKey::up},
    {VK_PRIOR,       PcKey::page_up},
    {VK_LEFT,        PcKey::left},
    {VK_RIGHT,       PcKey::right},
    {VK_END,         PcKey::end},
    {VK_DOWN,        PcKey::down},
    {VK_NEXT,        PcKey::page_down},
    {VK_INSERT,      PcKey::insert},
    {VK_DELETE,      PcKey::del},
    {VK_CLEAR,       PcKey::keypad_centre},
    {VK_TAB,         PcKey::tab},
    {VK_RETURN,      PcKey::enter},
    {VK_ESCAPE,      PcKey::escape},
    {VK_NUMPAD0,     PcKey::keypad_0},
    {VK_NUMPAD1,     PcKey::keypad_1},
    {VK_NUMPAD2,     PcKey::keypad_2},
    {VK_NUMPAD3,     PcKey::keypad_3},
    {VK_NUMPAD4,     PcKey::keypad_4},
    {VK_NUMPAD5,     PcKey::keypad_5},
    {VK_NUMPAD6,     PcKey::keypad_6},
    {VK_NUMPAD7,     PcKey::keypad_7},
    {VK_NUMPAD8,     PcKey::keypad_8},
    {VK_NUMPAD9,     PcKey::keypad_9},
    {VK_MULTIPLY,    PcKey::keypad_star},
    {VK_ADD,         PcKey::keypad_plus},
    {VK_SEPARATOR,   PcKey::keypad_comma},
    {VK_SUBTRACT,    PcKey::keypad_minus},
    {VK_DECIMAL,     PcKey::keypad_period},
    {VK_DIVIDE,      PcKey::keypad_slash},
    {VK_SNAPSHOT,    PcKey::print_screen},
};

// Keys the PC never queues: modifiers and lock keys alone, the Windows
// keys, and Pause (which the PC keeps to itself; Ctrl+Pause is Break).
constexpr WORD kNeverQueued[] = {
    VK_SHIFT, VK_CONTROL, VK_MENU, VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL,
    VK_LMENU, VK_RMENU, VK_CAPITAL, VK_NUMLOCK, VK_SCROLL, VK_LWIN, VK_RWIN, VK_PAUSE,
};

struct BaseCharRow {
    WORD vk;
    char32_t base;
};

// The character a key types alone on the US layout, for the keys whose PC
// code with Alt, or with Ctrl where the layout types nothing, is fixed.
constexpr BaseCharRow kBaseChars[] = {
    {VK_OEM_MINUS,  '-'},
    {VK_OEM_PLUS,   '='},
    {VK_OEM_4,      '['},
    {VK_OEM_5,      '\\'},
    {VK_OEM_6,      ']'},
    {VK_SPACE,      ' '},
};

std::optional<PcKey> vk_key(WORD vk) {
    for (const VkRow& row : kVkKeys)
        if (row.vk == vk) return row.key;
    return std::nullopt;
}

bool never_queued(WORD vk) {
    for (WORD v : kNeverQueued)
        if (v == vk) return true;
    return false;
}

char32_t base_char(WORD vk) {
    if (vk >= 'A' && vk <= 'Z') return vk - 'A' + 'a';
    if (vk >= '0' && vk <= '9') return vk;
    for (const BaseCharRow& row : kBaseChars)
        if (row.vk == vk) return row.base;
    return 0;
}

std::uint8_t modifier_bits(DWORD state) {
    std::uint8_t bits = 0;
    if (state & SHIFT_PRESSED) bits |= modifier::shift;
    if (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) bits |= modifier::ctrl;
    if (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) bits |= modifier::alt;
    return bits;
}

// A keypad digit pressed with Alt alone held: with Num Lock on it is
// VK_NUMPAD0 to 9; with it off, the keypad's cursor and edit keys, which
// unlike their separate twins carry no ENHANCED_KEY.
bool alt_code_digit(const KEY_EVENT_RECORD& e) {
    if (modifier_bits(e.dwControlKeyState) != modifier::alt) return false;
    const WORD vk = e.wVirtualKeyCode;
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return true;
    if (e.dwControlKeyState & ENHANCED_KEY) return false;
    for (WORD v : {VK_INSERT, VK_END, VK_DOWN, VK_NEXT, VK_LEFT, VK_CLEAR, VK_RIGHT, VK_HOME, VK_UP, VK_PRIOR})
        if (v == vk) return true;
    return false;
}

// The key a pressed key's record stands for.
KeyPress pressed_key(const KEY_EVENT_RECORD& e) {
    const WORD vk = e.wVirtualKeyCode;
    const auto ch = static_cast<std::uint8_t>(e.uChar.AsciiChar);
    const std::uint8_t bits = modifier_bits(e.dwControlKeyState);
    const HeldModifier held = held_modifier(bits);
    // AltGr is Ctrl and Alt together; the character it typed is the key.
    const bool alt_gr = (bits & modifier::alt) && (bits & modifier::ctrl) && ch >= 32 && ch != 127;
    if (alt_gr) return KeyPress::typed(ch);
    if (const std::optional<PcKey> key = vk_key(vk)) return KeyPress::pc(*key, bits);
    if (vk == VK_BACK)  // 8, and 127 with Ctrl, as the console types them
        return held == HeldModifier::alt ? KeyPress::none() : KeyPress::typed(ch != 0 ? ch : 8);
    if (held == HeldModifier::alt) return KeyPress::character(base_char(vk), 0, bits);
    if (ch != 0) return KeyPress::typed(ch);
    // Ctrl with a key the layout types nothing for: Ctrl+2 is NUL (0 3),
    // Ctrl+6 and Ctrl+hyphen their control codes.
    if (held == HeldModifier::ctrl) return KeyPress::character(base_char(vk), 0, bits);
    return KeyPress::none();
}

RecordKey key_press(const KEY_EVENT_RECORD& e) {
    const WORD vk = e.wVirtualKeyCode;
    if (vk == VK_CANCEL || never_queued(vk)) return kSkipped;
    return decided<RecordKey>(pressed_key(e));
}

}  // namespace

RecordKey key_event_key(const KEY_EVENT_RECORD& event, AltCode& alt) {
    const WORD vk = event.wVirtualKeyCode;
    if (event.bKeyDown) {
        if (vk == VK_MENU) alt.digits = false;  // a new Alt press, a new code
        else if (alt_code_digit(event)) alt.digits = true;
        return key_press(event);
    }
    if (vk != VK_MENU) return kSkipped;
    // A character typed as Alt and keypad digits comes with Alt's release.
    const bool typed_code = alt.digits;
    alt.digits = false;
    const auto ch = static_cast<std::uint8_t>(event.uChar.AsciiChar);
    return typed_code && ch != 0 ? decided<RecordKey>(KeyPress::typed(ch)) : kSkipped;
}

RecordKey record_key(const INPUT_RECORD& record, AltCode& alt) {
    if (record.EventType != KEY_EVENT) return kSkipped;
    return key_event_key(record.Event.KeyEvent, alt);
}

}  // namespace halvm
