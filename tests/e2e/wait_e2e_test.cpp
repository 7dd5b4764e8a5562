// The pause on a real pty, read back through a VT terminal.

#include <signal.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/pty_harness.h"

namespace halvm::test {
namespace {

// Runs halvm on a pty and compares the screen it leaves, the cursor, the termios and the unread
// input with what each case expects. A test fills a PtyOptions, run_halvm turns it into a
// PtyResult, and expect_clean_exit and the grid helpers judge that result. Two end states tell how
// the wait ended: no frame and the cursor at row 3 col 37 when a key ended it early, the last
// frame and the cursor at row 4 col 1 after a full run. The parameterised suites put tables of
// keys, terminal sizes and starting termios through the same checks.
const std::string kLastFrame = "[\\]";

// n must not be negative: the cast would make it a huge size and the string constructor would
// throw.
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// The banner on an 80-column grid, with `marker` at row 3 col 37.
std::vector<std::string> wide_screen(const std::string& marker) {
    std::vector<std::string> rows = expected_banner();
    // rows[2] is screen row 3. Its text is 35 characters, so the space lands in col 36 and the
    // marker in cols 37 to 39. An empty marker adds no space either.
    if (!marker.empty()) rows[2] += " " + marker;
    return rows;
}

// On 40 columns each line longer than 40 wraps onto the next row.
std::vector<std::string> narrow_screen(const std::string& marker) {
    // Each split line fills its row exactly, for example 29 blanks and the 11 characters of
    // "Brought to " make 40, and the rest starts the next row at col 1. Row 3 does not wrap even
    // with a marker: 35 + 1 + 3 = 39. The 21 rows fit in the smallest grid, so nothing scrolls.
    return {
        "Press any key to abort...",
        "",
        "30 Second Halvermot Utility Running" + (marker.empty() ? "" : " " + marker),
        "",
        "",
        blanks(29) + "Brought to ",
        "you by....",
        "",
        blanks(31) + "Quorvanth",
        "ile BBS",
        "",
        blanks(35) + "22 No",
        "des!",
        "",
        blanks(32) + "950 Conf",
        "erences",
        "",
        blanks(27) + "(555) 014-240",
        "0 2400 Baud",
        blanks(27) + "(555) 014-960",
        "0 9600 Baud",
    };
}

std::string padded(const std::string& text, int cols) {
    // The text must be no longer than cols, or the count given to blanks() goes negative. size()
    // counts bytes, which equals columns only for ASCII text.
    return text + blanks(cols - static_cast<int>(text.size()));
}

// Rows 1..`rows` x cols 1..`cols` hold `expected`, blank below it.
void expect_grid_text(const Screen& screen, const std::vector<std::string>& expected, int rows,
                      int cols) {
    // The second bound is for a terminal shorter than the grid: with a 25-row grid on 24 rows, row
    // 25 cannot be read back and is left out.
    for (int r = 1; r <= rows && r <= screen.rows; ++r) {
        const std::string want = r <= static_cast<int>(expected.size())
                                     ? padded(expected[static_cast<std::size_t>(r - 1)], cols)
                                     : blanks(cols);
        // The row is cut to the grid's width, so text to the right of it goes unseen here;
        // expect_blank_outside looks there.
        EXPECT_EQ(screen.row_text(r).substr(0, static_cast<std::size_t>(cols)), want) << "row " << r;
    }
}

// Every cell of the grid that the terminal shows is light grey on black.
void expect_grid_grey_on_black(const Screen& screen, int rows, int cols) {
    int wrong = 0;
    for (int r = 1; r <= rows && r <= screen.rows; ++r)
        for (int c = 1; c <= cols && c <= screen.cols; ++c) {
            const CellView cell = screen.cell(r, c);
            // Reverse is refused as well because it swaps the two colours on display while fg and
            // bg still read 7 and 0.
            const bool ok = cell.fg == 7 && cell.bg == 0 && !cell.bold && !cell.reverse;
            // Every bad cell is counted but only the first five are described, so a wholly wrong
            // screen does not bury the log. The increment has to stay behind !ok, or good cells
            // would count too.
            if (!ok && ++wrong <= 5)
                ADD_FAILURE() << "cell " << r << "," << c << ": fg " << cell.fg << " bg " << cell.bg
                              << " bold " << cell.bold << " reverse " << cell.reverse;
        }
    EXPECT_EQ(wrong, 0) << "cells not light grey on black";
}

// Nothing written right of or below the grid.
void expect_blank_outside(const Screen& screen, int rows, int cols) {
    for (int r = 1; r <= screen.rows; ++r)
        for (int c = 1; c <= screen.cols; ++c) {
            if (r <= rows && c <= cols) continue;
            // The text must be empty, so a cell holding a space fails as well. ASSERT ends this
            // helper at the first such cell, but the calling test goes on.
            ASSERT_EQ(screen.cell(r, c).text, "") << "drawn outside the grid at " << r << "," << c;
        }
}

// These are all EXPECTs, so after a failure the caller still compares the screen and the queue,
// which helps to show what went wrong.
void expect_clean_exit(const PtyResult& run) {
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.term_signal, 0);
    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(same_termios(run.before, run.after)) << "termios not handed back as found";
}

PtyResult run_halvm(PtyOptions options = {}) {
    // Set last, so a program named in the caller's options is overwritten.
    options.program = binary("halvm");
    return run_on_pty(options);
}

// The frames repeat every four and a lap draws eight, so a full run ends on the fourth, [\],
// whatever the number of laps.
TEST(WaitOnPty, FullRunWithoutKeyEndsWithLastFrameAndCursorBelowIt) {
    const PtyResult run = run_halvm();
    expect_clean_exit(run);
    expect_grid_text(run.screen, wide_screen(kLastFrame), 25, 80);
    // Index 35 is col 36: this pins the space and the three marker characters to cols 36 to 39.
    EXPECT_EQ(run.screen.row_text(3).substr(35, 4), " " + kLastFrame);
    EXPECT_EQ(run.screen.cursor_row, 4);
    EXPECT_EQ(run.screen.cursor_col, 1);
    EXPECT_TRUE(run.screen.cursor_visible);
    expect_grid_grey_on_black(run.screen, 25, 80);
    EXPECT_EQ(run.left_in_queue, "");
}

// The wait ends on the "a" before any frame is drawn, and the "b" has to stay in the terminal's
// queue for whichever program reads next.
TEST(WaitOnPty, KeyTypedBeforeStartEndsAtFirstPollAndLeavesTheNextKey) {
    PtyOptions options;
    options.typed_before = "ab";
    const PtyResult run = run_halvm(options);
    expect_clean_exit(run);
    expect_grid_text(run.screen, wide_screen(""), 25, 80);
    // This is where the first frame would have gone. After a key the cursor stays there and does
    // not move down to row 4.
    EXPECT_EQ(run.screen.cursor_row, 3);
    EXPECT_EQ(run.screen.cursor_col, 37);
    EXPECT_TRUE(run.screen.cursor_visible);
    expect_grid_grey_on_black(run.screen, 25, 80);
    EXPECT_EQ(run.left_in_queue, "b");
}

// Keys waiting at start: each either ends the wait at lap 1 tick 1 or is
// dropped, and the poll takes no byte beyond the key it decodes.
struct TypedCase {
    const char* name;
    std::string typed;
    bool ends_at_once;
    // The bytes that must still be unread in the terminal's queue after the exit.
    std::string left;
};

// The NUL case needs the counted constructor, since a "\0" literal would convert to an empty
// string and type nothing. In f1_then_z the sequence is complete at its P, so the z must be left
// unread. The dropped cases have no key behind them, so they run the full time, yet their bytes
// are still consumed.
const TypedCase kTypedCases[] = {
    // name              typed                      ends   left
    {"enter",            "\r",                      true,  ""},
    {"nul_byte",         std::string(1, '\0'),      true,  ""},
    {"ctrl_c",           "\x03",                    true,  ""},
    {"ctrl_z",           "\x1a",                    true,  ""},
    {"ctrl_backslash",   "\x1c",                    true,  ""},
    {"ctrl_s",           "\x13",                    true,  ""},
    {"f1_ss3",           "\x1bOP",                  true,  ""},
    {"f1_then_z",        "\x1bOPz",                 true,  "z"},
    {"up_csi",           "\x1b[A",                  true,  ""},
    {"ctrl_up_dropped",  "\x1b[1;5A",               false, ""},
    {"alt_up_dropped",   "\x1b[1;3A",               false, ""},
};

// GoogleTest finds this overload by the parameter's namespace and prints the case name in place of
// the struct's raw bytes.
void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class TypedBeforeStart : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedBeforeStart, EndsAtOnceOrRunsFull) {
    const TypedCase& c = GetParam();
    PtyOptions options;
    options.typed_before = c.typed;
    const PtyResult run = run_halvm(options);
    expect_clean_exit(run);
    EXPECT_EQ(run.left_in_queue, c.left);
    if (c.ends_at_once) {
        expect_grid_text(run.screen, wide_screen(""), 25, 80);
        EXPECT_EQ(run.screen.cursor_row, 3);
        EXPECT_EQ(run.screen.cursor_col, 37);
    } else {
        // A dropped key must leave no trace: the end state is the same as that of a run with
        // nothing typed.
        expect_grid_text(run.screen, wide_screen(kLastFrame), 25, 80);
        EXPECT_EQ(run.screen.cursor_row, 4);
        EXPECT_EQ(run.screen.cursor_col, 1);
    }
}

// The case name becomes part of the test name, so it must be unique in its table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, TypedBeforeStart, ::testing::ValuesIn(kTypedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The first poll takes all six bytes of the Ctrl+Up sequence and drops them. Were only part of it
// taken, its remaining bytes would be read as keys or left in the queue.
TEST(WaitOnPty, DroppedKeyDoesNotEndTheWaitButTheKeyBehindItDoes) {
    PtyOptions options;
    options.typed_before = "\x1b[1;5Aa";  // Ctrl+Up, then a: the second poll ends it
    const PtyResult run = run_halvm(options);
    expect_clean_exit(run);
    expect_grid_text(run.screen, wide_screen(""), 25, 80);
    EXPECT_EQ(run.screen.cursor_row, 3);
    EXPECT_EQ(run.screen.cursor_col, 37);
    EXPECT_EQ(run.left_in_queue, "");
}

// Keys typed while the wait runs go through the line discipline in the
// program's key mode: none of them may signal, stop, pause or be swallowed,
// whatever the terminal was set to before.
struct LiveCase {
    const char* name;
    std::string key;
    void (*adjust)(termios&);
};

void keep(termios&) {}
// With IGNCR set the line discipline discards a typed carriage return, so this case passes only if
// the program turns the flag off while it waits.
void cr_ignored(termios& t) { t.c_iflag |= IGNCR; }

// In a usual cooked terminal the first three control keys raise SIGINT, SIGTSTP and SIGQUIT, and
// Ctrl+S and Ctrl+Q stop and restart output without reaching the reader. Here each must arrive as
// an ordinary byte.
const LiveCase kLiveCases[] = {
    // name              key      terminal before
    {"letter",           "a",     keep},
    {"ctrl_c",           "\x03",  keep},
    {"ctrl_z",           "\x1a",  keep},
    {"ctrl_backslash",   "\x1c",  keep},
    {"ctrl_s",           "\x13",  keep},
    {"ctrl_q",           "\x11",  keep},
    {"cr_after_igncr",   "\r",    cr_ignored},
};

void PrintTo(const LiveCase& c, std::ostream* os) { *os << c.name; }

class TypedWhileRunning : public ::testing::TestWithParam<LiveCase> {};

// The program is held in its first write, in key mode, while the key is
// typed: the line discipline takes it under the program's termios, and the
// first poll finds it.
TEST_P(TypedWhileRunning, IsAKeyThatEndsTheWait) {
    const LiveCase& c = GetParam();
    PtyOptions options;
    options.adjust_termios = c.adjust;
    options.hold_output = true;
    options.tell_where = true;
    bool typed = false;
    // Capturing by reference works because run_on_pty is called while typed and c are still in
    // scope; the callback must not outlive this test body.
    options.during = [&](pid_t pid, int master) { typed = type_while_held(pid, master, c.key); };
    const PtyResult run = run_halvm(options);
    // Checked first, since without the key the run would go its full length and the checks below
    // would fail for a misleading reason.
    ASSERT_TRUE(typed) << "the program was never held in a write in key mode";
    expect_clean_exit(run);
    EXPECT_EQ(run.left_in_queue, "");
    expect_grid_text(run.screen, wide_screen(""), 25, 80);
    EXPECT_EQ(run.screen.cursor_row, 3) << "the key did not end the wait at its first poll";
    EXPECT_EQ(run.screen.cursor_col, 37);
}

INSTANTIATE_TEST_SUITE_P(Keys, TypedWhileRunning, ::testing::ValuesIn(kLiveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The grid takes 40 or 80 columns and 25, 43 or 50 rows when the terminal
// has exactly that many, else 80 by 25, at the terminal's top left.
struct SizeCase {
    const char* name;
    int term_rows, term_cols;
    int grid_rows, grid_cols;
};

// Width and height are chosen separately: 30 by 40 keeps its 40 columns but falls back to 25 rows.
// In short_24 the grid is a row taller than the terminal, and the helpers check only the rows that
// exist.
const SizeCase kSizeCases[] = {
    // name          term rows cols   grid rows cols
    {"standard",     25,  80,         25,  80},
    {"narrow",       25,  40,         25,  40},
    {"tall_43",      43,  80,         43,  80},
    {"tall_50",      50,  80,         50,  80},
    {"large",        40,  120,        25,  80},
    {"wide_100",     25,  100,        25,  80},
    {"narrow_30",    30,  40,         25,  40},
    {"short_24",     24,  80,         25,  80},
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class TerminalSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TerminalSize, GridAtTopLeftWithTheBannerLaidOutForItsWidth) {
    const SizeCase& c = GetParam();
    PtyOptions options;
    options.rows = c.term_rows;
    options.cols = c.term_cols;
    const PtyResult run = run_halvm(options);
    expect_clean_exit(run);
    // Only the width changes the layout; extra rows in a 43- or 50-row grid are expected to be
    // blank.
    const auto expected = c.grid_cols == 40 ? narrow_screen(kLastFrame) : wide_screen(kLastFrame);
    expect_grid_text(run.screen, expected, c.grid_rows, c.grid_cols);
    expect_grid_grey_on_black(run.screen, c.grid_rows, c.grid_cols);
    expect_blank_outside(run.screen, c.grid_rows, c.grid_cols);
    EXPECT_EQ(run.screen.cursor_row, 4);
    EXPECT_EQ(run.screen.cursor_col, 1);
    EXPECT_TRUE(run.screen.cursor_visible);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalSize, ::testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Wrapping starts below row 3, so the cursor waits at the same col 37 as on 80 columns.
TEST(WaitOnPty, NarrowTerminalKeyAtFirstPollShowsWrappedBannerWithoutFrame) {
    PtyOptions options;
    options.cols = 40;
    options.typed_before = "q";
    const PtyResult run = run_halvm(options);
    expect_clean_exit(run);
    expect_grid_text(run.screen, narrow_screen(""), 25, 40);
    EXPECT_EQ(run.screen.cursor_row, 3);
    EXPECT_EQ(run.screen.cursor_col, 37);
}

// Whatever the terminal was set to, it is set to that again at the end.
struct TermiosCase {
    const char* name;
    void (*adjust)(termios&);
};

// Each entry changes another part of the termios: local flags, input flags, or control characters.
// A restore that handled only some of them would fail at least one case.
const TermiosCase kTermiosCases[] = {
    {"cooked_default", [](termios&) {}},
    {"echo_off",       [](termios& t) { t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK); }},
    {"flow_control",   [](termios& t) { t.c_iflag |= IXON | IXOFF | IXANY; }},
    {"cr_mapping",     [](termios& t) { t.c_iflag = (t.c_iflag & ~static_cast<tcflag_t>(ICRNL)) | INLCR | IGNCR; }},
    {"raw_min_time",   [](termios& t) {
        t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        // Without ICANON, a read under these values blocks for its first byte and then allows half
        // a second between bytes.
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 5;
    }},
    {"odd_cc",         [](termios& t) { t.c_cc[VINTR] = 'x'; t.c_cc[VEOF] = 'y'; t.c_cc[VSUSP] = 0; }},
};

void PrintTo(const TermiosCase& c, std::ostream* os) { *os << c.name; }

class StartingTermios : public ::testing::TestWithParam<TermiosCase> {};

// The comparison itself is the same_termios check in expect_clean_exit; the rest shows that the
// program really read its key under each setting.
TEST_P(StartingTermios, IsHandedBackExactly) {
    PtyOptions options;
    options.adjust_termios = GetParam().adjust;
    // A plain letter that no case makes a control character, so it arrives unchanged and keeps
    // each run short.
    options.typed_before = "k";
    const PtyResult run = run_halvm(options);
    expect_clean_exit(run);
    EXPECT_EQ(run.left_in_queue, "");
    EXPECT_EQ(run.screen.cursor_row, 3);
    EXPECT_EQ(run.screen.cursor_col, 37);
}

INSTANTIATE_TEST_SUITE_P(Settings, StartingTermios, ::testing::ValuesIn(kTermiosCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace halvm::test
