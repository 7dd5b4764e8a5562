// The pause with its standard streams redirected, the NO87 echo, a terminal
// that cannot place the cursor, and the report of a fatal run-time error.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/pty_harness.h"

namespace halvm::test {
namespace {

// Every frame line of a full run: the four frames in turn, 800 in all.
std::string frames_as_lines() {
    const std::string frames[] = {"[|]", "[/]", "[-]", "[\\]"};
    std::string s;
    for (int i = 0; i < 800; ++i) s += frames[i % 4] + "\r\n";
    return s;
}

PtyResult run_program(const std::string& name, PtyOptions options) {
    options.program = binary(name);
    return run_on_pty(options);
}

void expect_exit_zero(const PtyResult& run) {
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.term_signal, 0);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(same_termios(run.before, run.after)) << "termios not handed back as found";
}

void expect_screen_blank(const Screen& screen) {
    for (int r = 1; r <= screen.rows; ++r)
        EXPECT_EQ(screen.row_text(r), std::string(static_cast<std::size_t>(screen.cols), ' '))
            << "row " << r;
}

std::string trimmed_row(const Screen& screen, int row) {
    std::string s = screen.row_text(row);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

TEST(RedirectedStdout, FileGetsBannerAndEveryFrameWhileTheTerminalIsBlanked) {
    TempFile out;
    PtyOptions options;
    options.stdout_path = out.path();
    const PtyResult run = run_program("halvm", options);
    expect_exit_zero(run);
    EXPECT_EQ(out.contents(), banner_as_lines() + frames_as_lines());
    expect_screen_blank(run.screen);
    // The texts never moved the console's cursor from the marker's place.
    EXPECT_EQ(run.screen.cursor_row, 3);
    EXPECT_EQ(run.screen.cursor_col, 37);
    EXPECT_TRUE(run.screen.cursor_visible);
}

TEST(RedirectedStdout, KeyTypedBeforeStartEndsAfterTheBannerLines) {
    TempFile out;
    PtyOptions options;
    options.stdout_path = out.path();
    options.typed_before = "ab";
    const PtyResult run = run_program("halvm", options);
    expect_exit_zero(run);
    EXPECT_EQ(out.contents(), banner_as_lines());
    EXPECT_EQ(run.left_in_queue, "b");
}

// Without a controlling terminal the display is reached through standard
// input's terminal, and without either through nothing at all.
struct NoTtyCase {
    const char* name;
    bool stdin_from_null;
    std::string file_text;
    bool terminal_drawn;
};

void PrintTo(const NoTtyCase& c, std::ostream* os) { *os << c.name; }

class WithoutControllingTerminal : public ::testing::TestWithParam<NoTtyCase> {};

TEST_P(WithoutControllingTerminal, TextsGoToTheFileAndTheScreenWhereItCan) {
    const NoTtyCase& c = GetParam();
    TempFile out;
    PtyOptions options;
    options.no_controlling_tty = true;
    options.stdout_path = out.path();
    if (c.stdin_from_null) options.stdin_path = "/dev/null";
    const PtyResult run = run_program("halvm", options);
    expect_exit_zero(run);
    EXPECT_EQ(out.contents(), c.file_text);
    if (c.terminal_drawn) {
        expect_screen_blank(run.screen);
        EXPECT_EQ(run.screen.cursor_row, 3);
        EXPECT_EQ(run.screen.cursor_col, 37);
    } else {
        EXPECT_EQ(run.output, "");
    }
}

const NoTtyCase kNoTtyCases[] = {
    // name              stdin null  file                                    drawn
    {"stdin_terminal",   false,      banner_as_lines() + frames_as_lines(),  true},
    {"no_terminal",      true,       banner_as_lines(),                      false},
};

INSTANTIATE_TEST_SUITE_P(Streams, WithoutControllingTerminal, ::testing::ValuesIn(kNoTtyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Redirected input ends the wait at the first poll, by a byte or its end.
struct InputCase {
    const char* name;
    std::string path;      // used as is when set
    std::string contents;  // else a file holding these bytes
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

const InputCase kInputCases[] = {
    // name           path          contents
    {"dev_null",      "/dev/null",  ""},
    {"empty_file",    "",           ""},
    {"nul_byte",      "",           std::string(1, '\0')},
    {"two_bytes",     "",           "xy"},
};

class RedirectedStdin : public ::testing::TestWithParam<InputCase> {};

TEST_P(RedirectedStdin, EndsAtFirstPollWithBannerAndNoFrame) {
    const InputCase& c = GetParam();
    TempFile in(c.contents);
    PtyOptions options;
    options.stdin_path = c.path.empty() ? in.path() : c.path;
    options.typed_before = "k";  // the keyboard is not read at all
    const PtyResult run = run_program("halvm", options);
    expect_exit_zero(run);
    for (int r = 1; r <= 15; ++r)
        EXPECT_EQ(trimmed_row(run.screen, r), expected_banner()[static_cast<std::size_t>(r - 1)])
            << "row " << r;
    EXPECT_EQ(run.screen.cursor_row, 3);
    EXPECT_EQ(run.screen.cursor_col, 37);
    EXPECT_TRUE(run.screen.cursor_visible);
    EXPECT_EQ(run.left_in_queue, "k");
}

INSTANTIATE_TEST_SUITE_P(Inputs, RedirectedStdin, ::testing::ValuesIn(kInputCases),
                         [](const auto& info) { return std::string(info.param.name); });

// NO87's value, leading blanks skipped, comes first of all in standard
// output; a blank or missing entry puts nothing there.
struct No87Case {
    const char* name;
    bool set;
    std::string value;
    std::string echo;
};

void PrintTo(const No87Case& c, std::ostream* os) { *os << c.name; }

const No87Case kNo87Cases[] = {
    // name              set    value              echo
    {"leading_blanks",   true,  "  x",             "x\r\n"},
    {"inner_blanks",     true,  " a b ",           "a b \r\n"},
    {"blank",            true,  "   ",             ""},
    {"empty",            true,  "",                ""},
    {"unset",            false, "",                ""},
    {"control_bytes",    true,  "a\x1b[2Jb",       "a\x1b[2Jb\r\n"},
};

class No87Echo : public ::testing::TestWithParam<No87Case> {};

TEST_P(No87Echo, ComesBeforeEverythingElseInRedirectedOutput) {
    const No87Case& c = GetParam();
    TempFile out;
    PtyOptions options;
    options.stdout_path = out.path();
    options.typed_before = "q";
    if (c.set)
        options.env = {{"NO87", c.value}};
    else
        options.unset_env = {"NO87"};
    const PtyResult run = run_program("halvm", options);
    expect_exit_zero(run);
    EXPECT_EQ(out.contents(), c.echo + banner_as_lines());
}

INSTANTIATE_TEST_SUITE_P(Values, No87Echo, ::testing::ValuesIn(kNo87Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(No87EchoOnTerminal, ComesFirstWithControlBytesMadeHarmless) {
    PtyOptions options;
    options.env = {{"NO87", "  a\x1b]0;t\x07" "b"}};
    options.typed_before = "q";
    const PtyResult run = run_program("halvm", options);
    expect_exit_zero(run);
    // The terminal's ONLCR turns the echo's LF into CR LF, so CR CR LF.
    EXPECT_EQ(run.output.substr(0, 12), "a?]0;t?b\r\r\n\x1b") << "echo not first, or not made safe";
}

// C1 controls too: CSI as a UTF-8 character in a UTF-8 locale, the raw byte
// in another. Either would switch on insert mode, which outlives the clear.
TEST(No87EchoOnTerminal, C1ControlsAreMadeHarmlessToo) {
    struct Case {
        const char* locale;
        std::string value;
        std::string echo;
    };
    const Case cases[] = {
        {"C.UTF-8", "\xc2\x9b" "4h\xc3\xa9", "?4h\xc3\xa9\r\r\n"},
        {"C",       "\x9b" "4h\xe9",        "?4h\xe9\r\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        PtyOptions options;
        options.env = {{"NO87", c.value}, {"LC_ALL", c.locale}};
        options.typed_before = "q";
        const PtyResult run = run_program("halvm", options);
        expect_exit_zero(run);
        EXPECT_EQ(run.output.substr(0, c.echo.size()), c.echo);
    }
}

// A terminal that cannot place the cursor gets the texts as plain lines.
struct PlainTerminalCase {
    const char* name;
    bool set;
    std::string term;
};

void PrintTo(const PlainTerminalCase& c, std::ostream* os) { *os << c.name; }

const PlainTerminalCase kPlainCases[] = {
    // name        set    TERM
    {"dumb",       true,  "dumb"},
    {"empty",      true,  ""},
    {"unset",      false, ""},
};

class PlainTerminal : public ::testing::TestWithParam<PlainTerminalCase> {};

TEST_P(PlainTerminal, GetsTheTextsAsLinesWithNoEscapeSequence) {
    const PlainTerminalCase& c = GetParam();
    PtyOptions options;
    if (c.set)
        options.env = {{"TERM", c.term}};
    else
        options.unset_env = {"TERM"};
    const PtyResult run = run_program("halvm", options);
    expect_exit_zero(run);
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "escape sequence sent";
    // The terminal's own ONLCR adds a CR before each LF.
    const std::string want = std::regex_replace(banner_as_lines() + frames_as_lines(),
                                                std::regex("\r\n"), "\r\r\n");
    EXPECT_EQ(run.output, want);
}

INSTANTIATE_TEST_SUITE_P(Terms, PlainTerminal, ::testing::ValuesIn(kPlainCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Streams that are not there at all: writes and reads fail, the program
// still ends normally and nothing lands on the terminal by mistake.
TEST(ClosedStreams, ClosedStdoutLosesTheTextsButStillBlanksTheTerminal) {
    PtyOptions options;
    options.stdout_closed = true;
    options.typed_before = "q";
    const PtyResult run = run_program("halvm", options);
    expect_exit_zero(run);
    expect_screen_blank(run.screen);
    EXPECT_EQ(run.output.find("Press any key"), std::string::npos) << "texts reached the terminal";
}

TEST(ClosedStreams, ClosedStdinEndsAtFirstPoll) {
    PtyOptions options;
    options.stdin_closed = true;
    const PtyResult run = run_program("halvm", options);
    expect_exit_zero(run);
    EXPECT_EQ(trimmed_row(run.screen, 1), "Press any key to abort...");
    EXPECT_EQ(trimmed_row(run.screen, 3), "30 Second Halvermot Utility Running");
    EXPECT_EQ(run.screen.cursor_row, 3);
    EXPECT_EQ(run.screen.cursor_col, 37);
}

// ---- the fatal-error report of a cursor placed off the screen ----

const std::string kAddress = "[0-9A-F]{4}:[0-9A-F]{4}";
const std::string kReport =
    "\r\nIllegal function call in module HALVM    at address " + kAddress + "\r\n";

// The probe's two lines, then the report: its CR LF leaves row 3 blank and
// the message stands on row 4.
void expect_probe_lines_then_report(const Screen& screen) {
    EXPECT_EQ(trimmed_row(screen, 1), "cursor probe");
    EXPECT_EQ(trimmed_row(screen, 2), "row 26 next");
    EXPECT_EQ(trimmed_row(screen, 3), "");
    EXPECT_TRUE(std::regex_match(trimmed_row(screen, 4),
                                 std::regex("Illegal function call in module HALVM    at address " + kAddress)))
        << trimmed_row(screen, 4);
}

TEST(FatalReport, RedirectedStdoutGetsTheReportAfterTheProbesLines) {
    TempFile out;
    PtyOptions options;
    options.stdout_path = out.path();
    const PtyResult run = run_program("halvm-cursor-probe", options);
    expect_exit_zero(run);
    const std::regex want("cursor probe\r\nrow 26 next\r\n" + kReport);
    EXPECT_TRUE(std::regex_match(out.contents(), want)) << out.contents();
}

TEST(FatalReport, RedirectedStdinShowsTheReportWithoutAPrompt) {
    PtyOptions options;
    options.stdin_path = "/dev/null";
    const PtyResult run = run_program("halvm-cursor-probe", options);
    expect_exit_zero(run);
    expect_probe_lines_then_report(run.screen);
    for (int r = 5; r <= 25; ++r) EXPECT_EQ(trimmed_row(run.screen, r), "") << "row " << r;
    EXPECT_EQ(run.screen.cursor_row, 5);
    EXPECT_EQ(run.screen.cursor_col, 1);
}

TEST(FatalReport, OnTheTerminalAsksForAKeyAfterDiscardingThoseWaiting) {
    bool waited = false;
    PtyOptions options;
    options.typed_before = "zz";  // thrown away before the prompt's wait
    options.tell_where = true;
    options.during = [&](pid_t pid, int master) {
        waited = wait_until_waiting_for_input(pid, kHangGuardMs);
        if (waited) type_keys(master, "k");
    };
    const PtyResult run = run_program("halvm-cursor-probe", options);
    expect_exit_zero(run);
    EXPECT_TRUE(waited) << "the program did not wait for a key";
    expect_probe_lines_then_report(run.screen);
    EXPECT_EQ(trimmed_row(run.screen, 5), "");
    EXPECT_EQ(trimmed_row(run.screen, 6), "Hit any key to return to system");  // the key not echoed
    EXPECT_EQ(run.screen.cursor_row, 7);
    EXPECT_EQ(run.screen.cursor_col, 1);
    EXPECT_TRUE(run.screen.cursor_visible);
    EXPECT_EQ(run.left_in_queue, "");
}

}  // namespace
}  // namespace halvm::test
