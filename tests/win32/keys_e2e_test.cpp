// halvm-keys on a Win32 console: records typed into the input buffer, the
// key texts it prints, and the records it leaves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win32/console_driver.h"

namespace halvm::test {
namespace {

constexpr DWORD kShift = SHIFT_PRESSED;
constexpr DWORD kCtrl = LEFT_CTRL_PRESSED;
constexpr DWORD kAlt = LEFT_ALT_PRESSED;
constexpr DWORD kEnhanced = ENHANCED_KEY;

void append(std::vector<INPUT_RECORD>& to, const std::vector<INPUT_RECORD>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

TEST(KeysOnConsole, RecordsGiveThePcKeyTextsAndTheKeysBehindStay) {
    std::vector<INPUT_RECORD> typed;
    // Shift, Ctrl and Alt as records of their own around the keys, as a
    // console sends them; Ctrl+Break and Ctrl+Up give nothing.
    append(typed, press(VK_F1, 0));
    append(typed, {key_down(VK_SHIFT, 0, kShift), key_down(VK_TAB, '\t', kShift), key_up(VK_TAB, '\t', kShift),
                   key_up(VK_SHIFT, 0)});
    append(typed, press(VK_CANCEL, 0, kCtrl));
    append(typed, press(VK_UP, 0, kEnhanced));
    append(typed, press(VK_UP, 0, kCtrl | kEnhanced));
    append(typed, {key_down(VK_MENU, 0, kAlt), key_down('A', 'a', kAlt), key_up('A', 'a', kAlt), key_up(VK_MENU, 0)});
    append(typed, press('C', 3, kCtrl));
    append(typed, press('2', 0, kCtrl | kShift));
    append(typed, press(VK_ESCAPE, 0x1b));
    append(typed, press(VK_F12, 0, kAlt));
    append(typed, press(VK_DELETE, 0, kEnhanced));
    append(typed, press(0, static_cast<char>(0x82)));  // é in code page 437
    append(typed, press('Z', 'z'));
    const std::string out = temp_path("keys.txt");
    RunOptions options;
    options.program = "halvm-keys.exe";
    options.args = "11";
    options.out = create_for_writing(out);
    options.typed_before = typed;
    const RunResult run = run_on_console(options);
    ::CloseHandle(options.out);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_EQ(run.input_mode_after, run.input_mode_before);
    EXPECT_EQ(read_file(out), "0 59\n0 15\n0 72\n0 30\n3\n0 3\n27\n0 140\n0 83\n130\n122\n");
    ::DeleteFileA(out.c_str());
    // The release of z is all that is left.
    ASSERT_EQ(run.left.size(), 1u);
    EXPECT_FALSE(run.left[0].Event.KeyEvent.bKeyDown);
    EXPECT_EQ(run.left[0].Event.KeyEvent.wVirtualKeyCode, 'Z');
}

// A key held down may come as one record with a repeat count: each press
// is a key, and the record behind it stays.
TEST(KeysOnConsole, RepeatedRecordGivesAKeyForEachPress) {
    INPUT_RECORD held = key_down('R', 'r');
    held.Event.KeyEvent.wRepeatCount = 3;
    const std::string out = temp_path("repeat.txt");
    RunOptions options;
    options.program = "halvm-keys.exe";
    options.args = "4";
    options.out = create_for_writing(out);
    options.typed_before = {held, key_down('S', 's'), key_down('T', 't')};
    const RunResult run = run_on_console(options);
    ::CloseHandle(options.out);
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_EQ(read_file(out), "114\n114\n114\n115\n");
    ::DeleteFileA(out.c_str());
    ASSERT_EQ(run.left.size(), 1u);
    EXPECT_EQ(run.left[0].Event.KeyEvent.uChar.AsciiChar, 't');
}

}  // namespace
}  // namespace halvm::test
