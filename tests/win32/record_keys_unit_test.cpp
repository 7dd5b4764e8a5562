// Console key records to key texts: the PC's codes from the virtual key,
// the character and the modifiers.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "console/win32/record_keys.h"

namespace halvm {
namespace {

constexpr DWORD kShift = SHIFT_PRESSED;
constexpr DWORD kCtrl = LEFT_CTRL_PRESSED;
constexpr DWORD kRCtrl = RIGHT_CTRL_PRESSED;
constexpr DWORD kAlt = LEFT_ALT_PRESSED;
// Windows reports AltGr as right Alt together with left Ctrl. The table expects its character to
// count, whereas left Alt with Ctrl is expected to act as Alt.
constexpr DWORD kAltGr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;
constexpr DWORD kEnh = ENHANCED_KEY;
constexpr DWORD kNum = NUMLOCK_ON;

// A key record has a text. A dropped one is a press that gives none, such as Alt+Enter. A skipped
// one is no key press to act on: releases, modifiers and locks by themselves, Ctrl+Break, Pause,
// and events that are not keys.
constexpr RecordKind kKey = RecordKind::key;
constexpr RecordKind kDrop = RecordKind::dropped;
constexpr RecordKind kSkip = RecordKind::skipped;

// A key text of one code, for instance 97 for the letter a.
constexpr KeyText chr(std::uint8_t c) { return KeyText::character(c); }
// A key text of two codes, 0 and then c: ext(30) is what results_of prints as 0:30.
constexpr KeyText ext(std::uint8_t c) { return KeyText::extended(c); }
constexpr KeyText kNone = KeyText::none();

// One row of the table: the first fields after the name make up the record, the last two are what
// it must give. Dropped and skipped rows expect an empty text.
struct RecordCase {
    // Also becomes the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    bool down;
    WORD vk;
    // Unsigned so that codes above 127, such as 0x82, can be written as they are; event_of casts
    // them to the record's CHAR.
    unsigned char ch;
    DWORD state;
    RecordKind kind;
    KeyText text;
};

// gtest finds this through the argument's namespace, so it has to stay beside the type. Without it
// a failure would print the struct as raw bytes.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

// Builds the record from the input fields alone and ignores kind and text, which lets results_of
// pass placeholders for them. The scan code stays 0, so the expected texts have to come from
// virtual key, character and state.
KEY_EVENT_RECORD event_of(const RecordCase& c) {
    KEY_EVENT_RECORD e{};
    e.bKeyDown = c.down;
    e.wRepeatCount = 1;
    e.wVirtualKeyCode = c.vk;
    e.uChar.AsciiChar = static_cast<CHAR>(c.ch);
    e.dwControlKeyState = c.state;
    return e;
}

class RecordKeys : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordKeys, GiveThePcKeyText) {
    const RecordCase& c = GetParam();
    // A new AltCode for each row, so no keypad digits carry over from one case to another.
    AltCode alt;
    const RecordKey got = key_event_key(event_of(c), alt);
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.key, c.text);
}

// Rows test one record at a time, with no Alt sequence before it. The function keys show the
// pattern: F1 gives 59 and F10 gives 59 + 9 = 68, while Shift, Ctrl and Alt have ranges of their
// own, with Shift+F1 at 84, Ctrl+F10 at 103 and Alt+F1 at 104. F11 and F12 lie apart, from 133 to
// 140. Ctrl+2 carries character 0 yet is a key, whereas Ctrl+1 with the same character is dropped,
// so the character alone does not decide. When Ctrl and Alt are both held, Alt wins.
const RecordCase kRecordCases[] = {
    // name                 down   vk            ch     state            kind   text
    {"letter",              true,  'A',          'a',   0,               kKey,  chr('a')},
    {"shifted_letter",      true,  'A',          'A',   kShift,          kKey,  chr('A')},
    {"ctrl_c",              true,  'C',          3,     kCtrl,           kKey,  chr(3)},
    {"ctrl_s_q_z",          true,  'Z',          26,    kRCtrl,          kKey,  chr(26)},
    {"ctrl_backslash",      true,  VK_OEM_5,     28,    kCtrl,           kKey,  chr(28)},
    {"code_page_char",      true,  0,            0x82,  0,               kKey,  chr(0x82)},
    {"char_without_key",    true,  0,            'q',   0,               kKey,  chr('q')},
    {"space",               true,  VK_SPACE,     ' ',   0,               kKey,  chr(' ')},
    {"alt_space",           true,  VK_SPACE,     ' ',   kAlt,            kKey,  chr(' ')},
    {"enter",               true,  VK_RETURN,    13,    0,               kKey,  chr(13)},
    {"ctrl_enter",          true,  VK_RETURN,    10,    kCtrl,           kKey,  chr(10)},
    {"keypad_enter",        true,  VK_RETURN,    13,    kEnh,            kKey,  chr(13)},
    {"alt_enter",           true,  VK_RETURN,    13,    kAlt,            kDrop, kNone},
    {"esc_without_char",    true,  VK_ESCAPE,    0,     0,               kKey,  chr(27)},
    {"alt_esc",             true,  VK_ESCAPE,    27,    kAlt,            kDrop, kNone},
    {"backspace",           true,  VK_BACK,      8,     0,               kKey,  chr(8)},
    {"ctrl_backspace",      true,  VK_BACK,      127,   kCtrl,           kKey,  chr(127)},
    {"alt_backspace",       true,  VK_BACK,      8,     kAlt,            kDrop, kNone},
    {"tab",                 true,  VK_TAB,       9,     0,               kKey,  chr(9)},
    {"shift_tab",           true,  VK_TAB,       9,     kShift,          kKey,  ext(15)},
    {"ctrl_tab",            true,  VK_TAB,       9,     kCtrl,           kDrop, kNone},
    {"ctrl_2_is_nul",       true,  '2',          0,     kCtrl,           kKey,  ext(3)},
    {"ctrl_shift_2",        true,  '2',          0,     kCtrl | kShift,  kKey,  ext(3)},
    {"ctrl_6",              true,  '6',          0,     kCtrl,           kKey,  chr(30)},
    {"ctrl_hyphen",         true,  VK_OEM_MINUS, 0,     kCtrl,           kKey,  chr(31)},
    {"ctrl_1_nothing",      true,  '1',          0,     kCtrl,           kDrop, kNone},
    {"alt_q",               true,  'Q',          'q',   kAlt,            kKey,  ext(16)},
    {"alt_a",               true,  'A',          'a',   kAlt,            kKey,  ext(30)},
    {"alt_shift_m",         true,  'M',          'M',   kAlt | kShift,   kKey,  ext(50)},
    {"ctrl_alt_a_alt_wins", true,  'A',          1,     kAlt | kCtrl,    kKey,  ext(30)},
    {"alt_1",               true,  '1',          '1',   kAlt,            kKey,  ext(120)},
    {"alt_0",               true,  '0',          '0',   kAlt,            kKey,  ext(129)},
    {"alt_hyphen",          true,  VK_OEM_MINUS, '-',   kAlt,            kKey,  ext(130)},
    {"alt_equals",          true,  VK_OEM_PLUS,  '=',   kAlt,            kKey,  ext(131)},
    {"alt_bracket",         true,  VK_OEM_4,     '[',   kAlt,            kDrop, kNone},
    {"altgr_char",          true,  'Q',          '@',   kAltGr,          kKey,  chr('@')},
    {"f1",                  true,  VK_F1,        0,     0,               kKey,  ext(59)},
    {"f10",                 true,  VK_F10,       0,     0,               kKey,  ext(68)},
    {"shift_f1",            true,  VK_F1,        0,     kShift,          kKey,  ext(84)},
    {"ctrl_f10",            true,  VK_F10,       0,     kCtrl,           kKey,  ext(103)},
    {"alt_f1",              true,  VK_F1,        0,     kAlt,            kKey,  ext(104)},
    {"ctrl_alt_f1",         true,  VK_F1,        0,     kAlt | kCtrl,    kKey,  ext(104)},
    {"f11",                 true,  VK_F11,       0,     0,               kKey,  ext(133)},
    {"shift_f12",           true,  VK_F12,       0,     kShift,          kKey,  ext(136)},
    {"ctrl_f11",            true,  VK_F11,       0,     kCtrl,           kKey,  ext(137)},
    {"alt_f12",             true,  VK_F12,       0,     kAlt,            kKey,  ext(140)},
    {"f13_nothing",         true,  VK_F13,       0,     0,               kDrop, kNone},
    {"home_enhanced",       true,  VK_HOME,      0,     kEnh,            kKey,  ext(71)},
    {"home_keypad",         true,  VK_HOME,      0,     0,               kKey,  ext(71)},
    {"up",                  true,  VK_UP,        0,     kEnh,            kKey,  ext(72)},
    {"shift_up",            true,  VK_UP,        0,     kShift | kEnh,   kKey,  ext(72)},
    {"pgup",                true,  VK_PRIOR,     0,     kEnh,            kKey,  ext(73)},
    {"left",                true,  VK_LEFT,      0,     kEnh,            kKey,  ext(75)},
    {"right",               true,  VK_RIGHT,     0,     0,               kKey,  ext(77)},
    {"end",                 true,  VK_END,       0,     kEnh,            kKey,  ext(79)},
    {"down",                true,  VK_DOWN,      0,     kEnh,            kKey,  ext(80)},
    {"pgdn",                true,  VK_NEXT,      0,     kEnh,            kKey,  ext(81)},
    {"ins",                 true,  VK_INSERT,    0,     kEnh,            kKey,  ext(82)},
    {"del",                 true,  VK_DELETE,    0,     kEnh,            kKey,  ext(83)},
    {"ctrl_left",           true,  VK_LEFT,      0,     kCtrl | kEnh,    kKey,  ext(115)},
    {"ctrl_right",          true,  VK_RIGHT,     0,     kCtrl | kEnh,    kKey,  ext(116)},
    {"ctrl_end",            true,  VK_END,       0,     kCtrl | kEnh,    kKey,  ext(117)},
    {"ctrl_pgdn",           true,  VK_NEXT,      0,     kCtrl | kEnh,    kKey,  ext(118)},
    {"ctrl_home",           true,  VK_HOME,      0,     kCtrl | kEnh,    kKey,  ext(119)},
    {"ctrl_pgup",           true,  VK_PRIOR,     0,     kCtrl | kEnh,    kKey,  ext(132)},
    {"ctrl_up",             true,  VK_UP,        0,     kCtrl | kEnh,    kDrop, kNone},
    {"ctrl_del",            true,  VK_DELETE,    0,     kCtrl | kEnh,    kDrop, kNone},
    {"alt_home",            true,  VK_HOME,      0,     kAlt | kEnh,     kDrop, kNone},
    {"ctrl_prtsc",          true,  VK_SNAPSHOT,  0,     kCtrl | kEnh,    kKey,  ext(114)},
    {"prtsc_alone",         true,  VK_SNAPSHOT,  0,     kEnh,            kDrop, kNone},
    {"keypad_centre",       true,  VK_CLEAR,     0,     0,               kDrop, kNone},
    {"keypad_digit",        true,  VK_NUMPAD7,   '7',   kNum,            kKey,  chr('7')},
    {"keypad_slash",        true,  VK_DIVIDE,    '/',   kEnh,            kKey,  chr('/')},
    {"ctrl_keypad_star",    true,  VK_MULTIPLY,  0,     kCtrl,           kDrop, kNone},
    {"alt_keypad_plus",     true,  VK_ADD,       '+',   kAlt,            kDrop, kNone},
    {"ctrl_break",          true,  VK_CANCEL,    0,     kCtrl | kEnh,    kSkip, kNone},
    {"shift_alone",         true,  VK_SHIFT,     0,     kShift,          kSkip, kNone},
    {"ctrl_alone",          true,  VK_CONTROL,   0,     kCtrl,           kSkip, kNone},
    {"alt_alone",           true,  VK_MENU,      0,     kAlt,            kSkip, kNone},
    {"caps_lock",           true,  VK_CAPITAL,   0,     0,               kSkip, kNone},
    {"num_lock",            true,  VK_NUMLOCK,   0,     kEnh,            kSkip, kNone},
    {"windows_key",         true,  VK_LWIN,      0,     kEnh,            kSkip, kNone},
    {"pause",               true,  VK_PAUSE,     0,     0,               kSkip, kNone},
    {"key_up",              false, 'A',          'a',   0,               kSkip, kNone},
    {"f1_up",               false, VK_F1,        0,     0,               kSkip, kNone},
    // Alt's release with a character and no keypad digits before it: no key
    // (the sequences below have the digits).
    {"alt_release_char",    false, VK_MENU,      'a',   0,               kSkip, kNone},
    {"alt_release",         false, VK_MENU,      0,     0,               kSkip, kNone},
};

// These run as Table/RecordKeys with the row's name at the end, separate from the plain RecordKeys
// tests below.
INSTANTIATE_TEST_SUITE_P(Table, RecordKeys, ::testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordKeys, EventsOtherThanKeysArePassedOver) {
    // The event's own data stays zero, since the type by itself must be enough to pass the record
    // over.
    for (WORD type : {MOUSE_EVENT, WINDOW_BUFFER_SIZE_EVENT, MENU_EVENT, FOCUS_EVENT}) {
        INPUT_RECORD r{};
        r.EventType = type;
        AltCode alt;
        EXPECT_EQ(record_key(r, alt).kind, RecordKind::skipped) << "event type " << type;
    }
    // The counterpart to the loop: a KEY_EVENT record has to get through record_key and give its
    // text. The repeat count is left at 0 and the key is expected all the same.
    INPUT_RECORD key{};
    key.EventType = KEY_EVENT;
    key.Event.KeyEvent.bKeyDown = TRUE;
    key.Event.KeyEvent.wVirtualKeyCode = VK_F1;
    AltCode alt;
    EXPECT_EQ(record_key(key, alt).key, KeyText::extended(59));
}

// The character on Alt's release is a key only after keypad digits typed
// with Alt held, since this Alt was pressed. Each sequence: the records in
// order, and the key texts that their presses and releases give ("-" for
// none, "x" for a dropped press).
struct Step {
    // True for a press, false for a release; both matter, as an Alt code comes with the release of
    // Alt.
    bool down;
    WORD vk;
    unsigned char ch;
    // The modifiers as they stand once the event has happened, so Alt's own release no longer has
    // the Alt bit.
    DWORD state;
};

// Feeds the steps in order and returns one entry for each, separated by blanks, so a wrong entry's
// place tells which record misbehaved. A text's codes are joined by colons: 0 and 30 become 0:30,
// a single 130 stays 130.
std::string results_of(std::initializer_list<Step> steps) {
    // One AltCode for the whole sequence, unlike the table's test: it carries the state from the
    // digits to Alt's release.
    AltCode alt;
    std::string out;
    for (const Step& s : steps) {
        // The empty name, kSkip and kNone only fill the struct; event_of does not read them.
        const RecordKey k = key_event_key(event_of({"", s.down, s.vk, s.ch, s.state, kSkip, kNone}), alt);
        // A blank goes before each entry except the first, so the result has none at either end.
        if (!out.empty()) out += ' ';
        if (k.kind == kSkip) out += '-';
        else if (k.kind == kDrop) out += 'x';
        else for (std::size_t i = 0; i < k.key.size(); ++i) out += (i ? ":" : "") + std::to_string(k.key[i]);
    }
    return out;
}

TEST(RecordKeys, AltCodesOnlyAfterKeypadDigits) {
    // The lists do not own their steps. Their arrays live as long as the cases array that the
    // braces initialise, so a case must not be kept beyond this test.
    struct SequenceCase {
        const char* name;
        std::initializer_list<Step> steps;
        // Has as many entries as there are steps; a record added to a sequence needs its entry
        // here.
        const char* expect;
    };
    // In the first case Alt's press is skipped, each digit's press is dropped and its release
    // skipped, and Alt's release with 0x82 gives 130. The number is the character on that release,
    // not a sum made from the digits: '9' gives 57. Without the enhanced bit the cursor keys are
    // the keypad's and count as digits; with it they are the separate arrows and do not. The last
    // two cases check that digits are forgotten, once at a new press of Alt and once after a code
    // has been given.
    const SequenceCase cases[] = {
        {"Alt+130 with Num Lock on",
         {{true, VK_MENU, 0, kAlt}, {true, VK_NUMPAD1, 0, kAlt | kNum}, {false, VK_NUMPAD1, 0, kAlt | kNum},
          {true, VK_NUMPAD3, 0, kAlt | kNum}, {false, VK_NUMPAD3, 0, kAlt | kNum},
          {true, VK_NUMPAD0, 0, kAlt | kNum}, {false, VK_NUMPAD0, 0, kAlt | kNum}, {false, VK_MENU, 0x82, kNum}},
         "- x - x - x - 130"},
        {"Alt+65 with Num Lock off: the keypad's own cursor keys",
         {{true, VK_MENU, 0, kAlt}, {true, VK_RIGHT, 0, kAlt}, {true, VK_LEFT, 0, kAlt}, {false, VK_MENU, 'A', 0}},
         "- x x 65"},
        {"wine: Alt let go before the letter, which comes with Alt's release",
         {{true, VK_MENU, 0, kAlt}, {true, 'A', 'a', kAlt}, {false, VK_MENU, 'a', 0}, {false, 'A', 'a', 0}},
         "- 0:30 - -"},
        {"the separate arrows are no digits",
         {{true, VK_MENU, 0, kAlt}, {true, VK_RIGHT, 0, kAlt | kEnh}, {false, VK_MENU, 'a', 0}},
         "- x -"},
        {"Ctrl held with the digits: no Alt code",
         {{true, VK_MENU, 0, kAlt}, {true, VK_NUMPAD7, 0, kAlt | kCtrl | kNum}, {false, VK_MENU, '7', kCtrl}},
         "- x -"},
        {"digits of an earlier Alt press do not count for the next",
         {{true, VK_MENU, 0, kAlt}, {true, VK_NUMPAD6, 0, kAlt | kNum}, {false, VK_MENU, 0, kNum},
          {true, VK_MENU, 0, kAlt}, {true, 'A', 'a', kAlt}, {false, VK_MENU, 'a', 0}},
         "- x - - 0:30 -"},
        {"one Alt code, then the next release has none",
         {{true, VK_MENU, 0, kAlt}, {true, VK_NUMPAD9, 0, kAlt | kNum}, {false, VK_MENU, '9', kNum},
          {false, VK_MENU, 'a', 0}},
         "- x 57 -"},
    };
    // The left side is a std::string, so the texts are compared, not pointers. A mismatch names
    // its sequence and the remaining ones still run.
    for (const SequenceCase& c : cases) EXPECT_EQ(results_of(c.steps), c.expect) << c.name;
}

}  // namespace
}  // namespace halvm
