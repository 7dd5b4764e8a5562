// The pause on a Win32 console: keys typed as records, the screen read back
// from the console's buffer once the program has ended.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win32/console_driver.h"

namespace halvm::test {
namespace {

constexpr WORD kGrey = 0x07;
constexpr DWORD kEnhanced = ENHANCED_KEY;
constexpr DWORD kCtrl = LEFT_CTRL_PRESSED;

// The banner and the marker as the screen shows them: rows 1 to 15.
std::vector<std::string> banner_rows(const std::string& marker) {
    std::vector<std::string> rows = {
        "Press any key to abort...",
        "",
        "30 Second Halvermot Utility Running",
        "",
        "",
        "                             Brought to you by....",
        "",
        "                               Quorvanthile BBS",
        "",
        "                                   22 Nodes!",
        "",
        "                                950 Conferences",
        "",
        "                           (555) 014-2400 2400 Baud",
        "                           (555) 014-9600 9600 Baud",
    };
    if (!marker.empty()) rows[2] += " " + marker;
    rows.resize(25);
    return rows;
}

void expect_screen(const Screen& screen, const std::vector<std::string>& rows) {
    ASSERT_EQ(screen.rows, 25);
    ASSERT_EQ(screen.cols, 80);
    for (int r = 1; r <= 25; ++r) {
        EXPECT_EQ(screen.trimmed(r), rows[static_cast<std::size_t>(r - 1)]) << "row " << r;
        for (int c = 0; c < 80; ++c)
            if (screen.colour[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c)] != kGrey) {
                ADD_FAILURE() << "row " << r << " column " << c + 1 << " is not light grey on black";
                return;
            }
    }
}

void expect_ended_well(const RunResult& run) {
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_EQ(run.input_mode_after, run.input_mode_before) << "input mode not handed back";
}

void append(std::vector<INPUT_RECORD>& to, const std::vector<INPUT_RECORD>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Ten presses the poll drops, one per tick: the marker is written at tick 10
// and the key behind them ends the wait at tick 11.
std::vector<INPUT_RECORD> ten_dropped_keys() {
    std::vector<INPUT_RECORD> keys;
    for (int i = 0; i < 10; ++i) keys.push_back(key_down(VK_UP, 0, kCtrl | kEnhanced));
    return keys;
}

std::vector<char> chars_of(const std::vector<INPUT_RECORD>& records) {
    std::vector<char> chars;
    for (const INPUT_RECORD& r : records)
        if (r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown) chars.push_back(r.Event.KeyEvent.uChar.AsciiChar);
    return chars;
}

TEST(WaitOnConsole, KeyAfterTheFirstMarkerEndsItWithTheScreenAndCursorHandedBack) {
    RunOptions options;
    options.cursor = {50, TRUE};
    options.typed_before = ten_dropped_keys();
    append(options.typed_before, press('A', 'a'));
    append(options.typed_before, press('B', 'b'));
    const RunResult run = run_on_console(options);
    expect_ended_well(run);
    expect_screen(run.screen, banner_rows("[|]"));
    // The tick that took the key had put the cursor at row 3, column 37;
    // it is shown there with the shape found at start.
    EXPECT_EQ(run.screen.cursor.Y, 2);
    EXPECT_EQ(run.screen.cursor.X, 36);
    EXPECT_EQ(run.screen.cursor_info.dwSize, 50u);
    EXPECT_TRUE(run.screen.cursor_info.bVisible);
    // a's release and all of b stay for the next reader.
    ASSERT_EQ(run.left.size(), 3u);
    EXPECT_FALSE(run.left[0].Event.KeyEvent.bKeyDown);
    EXPECT_EQ(chars_of(run.left), std::vector<char>{'b'});
}

TEST(WaitOnConsole, CursorHiddenAtStartStaysHidden) {
    RunOptions options;
    options.cursor = {10, FALSE};
    options.typed_before = press('Q', 'q');
    const RunResult run = run_on_console(options);
    expect_ended_well(run);
    EXPECT_EQ(run.screen.cursor_info.dwSize, 10u);
    EXPECT_FALSE(run.screen.cursor_info.bVisible);
}

// Records that are no key press are passed over in the same poll; Ctrl+C
// is a key like any other.
struct EndCase {
    const char* name;
    std::vector<INPUT_RECORD> typed;
    std::vector<char> left;  // characters of the key presses still waiting
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndsOnTheFirstKey : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndsOnTheFirstKey, AtTheFirstPollBeforeAnyMarker) {
    RunOptions options;
    options.typed_before = GetParam().typed;
    const RunResult run = run_on_console(options);
    expect_ended_well(run);
    expect_screen(run.screen, banner_rows(""));
    EXPECT_EQ(run.screen.cursor.Y, 2);  // the marker's place, row 3 column 37
    EXPECT_EQ(run.screen.cursor.X, 36);
    EXPECT_EQ(chars_of(run.left), GetParam().left);
}

const EndCase kEndCases[] = {
    {"ctrl_c_record",
     {key_down(VK_CONTROL, 0, kCtrl), key_down('C', 3, kCtrl), key_down('D', 'd')},
     {'d'}},
    {"ctrl_break_then_key",
     {key_down(VK_CANCEL, 0, kCtrl), key_up(VK_CANCEL, 0, kCtrl), key_down(VK_CANCEL, 0, kCtrl), key_down('X', 'x')},
     {}},
    {"modifiers_key_ups_and_focus_then_enhanced_key",
     {key_down(VK_SHIFT, 0, SHIFT_PRESSED), key_up(VK_SHIFT, 0), focus_event(), key_down(VK_MENU, 0, LEFT_ALT_PRESSED),
      key_up(VK_MENU, 0), key_down(VK_HOME, 0, kEnhanced), key_down('Z', 'z')},
     {'z'}},
};

INSTANTIATE_TEST_SUITE_P(Records, EndsOnTheFirstKey, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl+C as an event, as another program or a console with processed input
// sends it, does not end the pause. Its output is a pipe that nobody reads
// yet, so that it is sure to be still running, held in its first write,
// when the event comes; then the pipe is read and a key ends the wait.
TEST(WaitOnConsole, CtrlCEventDoesNotEndIt) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(::CreatePipe(&read_end, &write_end, &sa, 1));
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    RunOptions options;
    options.out = write_end;
    options.typed_before = {key_down('E', 'e')};
    options.ready = [](const Screen& screen) { return screen.row(1)[0] == ' '; };  // cleared
    bool event_sent = false;
    std::string got;
    options.when_ready = [&] {
        event_sent = ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
        // The event is handled on a thread of its own: time for it to end
        // the program, were it going to.
        ::Sleep(200);
        // What is there, for as long as the program runs to write it.
        char buf[512];
        for (int idle = 0; got.size() < banner_as_lines().size() && idle < 5000; ++idle) {
            DWORD waiting = 0;
            DWORD n = 0;
            if (::PeekNamedPipe(read_end, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0 &&
                ::ReadFile(read_end, buf, sizeof buf, &n, nullptr)) {
                got.append(buf, n);
                idle = 0;
            } else {
                ::Sleep(1);
            }
        }
    };
    const RunResult run = run_on_console(options);
    ::CloseHandle(read_end);
    ::CloseHandle(write_end);
    EXPECT_TRUE(event_sent);
    expect_ended_well(run);
    EXPECT_EQ(got, banner_as_lines());
    EXPECT_TRUE(run.left.empty());
}

TEST(WaitOnConsole, CtrlBreakAloneNeverEndsItAndTheCountRunsOut) {
    RunOptions options;
    for (int i = 0; i < 3; ++i) append(options.typed_before, press(VK_CANCEL, 0, kCtrl));
    const RunResult run = run_on_console(options);
    expect_ended_well(run);
    // The last of the 800 frames is the fourth; the cursor stands below it.
    expect_screen(run.screen, banner_rows("[\\]"));
    EXPECT_EQ(run.screen.cursor.Y, 3);
    EXPECT_EQ(run.screen.cursor.X, 0);
    EXPECT_TRUE(run.left.empty());
}

}  // namespace
}  // namespace halvm::test
