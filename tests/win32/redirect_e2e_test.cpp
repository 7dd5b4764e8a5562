// The pause with its standard handles redirected: byte-exact lines in a
// file or a pipe, nothing for NUL, and redirected input that ends the wait
// at the first poll.

#include <gtest/gtest.h>

#include <string>

#include "tests/win32/console_driver.h"

namespace halvm::test {
namespace {

constexpr WORD kGrey = 0x07;

void expect_blank_grey(const Screen& screen) {
    for (int r = 1; r <= screen.rows; ++r) {
        EXPECT_EQ(screen.row(r), std::string(static_cast<std::size_t>(screen.cols), ' ')) << "row " << r;
        for (WORD colour : screen.colour[static_cast<std::size_t>(r - 1)]) {
            if (colour == kGrey) continue;
            ADD_FAILURE() << "row " << r << " is not all light grey on black";
            break;
        }
    }
}

void expect_ended_well(const RunResult& run) {
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_EQ(run.input_mode_after, run.input_mode_before);
}

std::string frames_as_lines() {
    const std::string frames[] = {"[|]", "[/]", "[-]", "[\\]"};
    std::string s;
    for (int i = 0; i < 800; ++i) s += frames[i % 4] + "\r\n";
    return s;
}

struct Redirected {
    explicit Redirected(const std::string& name) : path(temp_path(name)) {}
    ~Redirected() { ::DeleteFileA(path.c_str()); }
    std::string path;
};

// The texts go to the file; the display is blanked and its cursor stays
// where the console's cursor is, at the marker's place.
TEST(RedirectedStdout, FileGetsTheBannerWhileTheConsoleIsBlanked) {
    Redirected out("out.txt");
    RunOptions options;
    options.out = create_for_writing(out.path);
    options.typed_before = {key_down('X', 'x')};
    const RunResult run = run_on_console(options);
    ::CloseHandle(options.out);
    expect_ended_well(run);
    EXPECT_EQ(read_file(out.path), banner_as_lines());
    expect_blank_grey(run.screen);
    EXPECT_EQ(run.screen.cursor.Y, 2);
    EXPECT_EQ(run.screen.cursor.X, 36);
    EXPECT_TRUE(run.screen.cursor_info.bVisible);
}

TEST(RedirectedStdout, FullRunGivesTheBannerAndEveryFrame) {
    Redirected out("full.txt");
    RunOptions options;
    options.out = create_for_writing(out.path);
    const RunResult run = run_on_console(options);
    ::CloseHandle(options.out);
    expect_ended_well(run);
    EXPECT_EQ(read_file(out.path), banner_as_lines() + frames_as_lines());
}

TEST(RedirectedStdout, PipeGetsTheSameBytes) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(::CreatePipe(&read_end, &write_end, &sa, 1 << 16));
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    RunOptions options;
    options.out = write_end;
    options.typed_before = {key_down('X', 'x')};
    const RunResult run = run_on_console(options);
    ::CloseHandle(write_end);
    std::string got;
    char buf[4096];
    DWORD n = 0;
    while (::ReadFile(read_end, buf, sizeof buf, &n, nullptr) && n > 0) got.append(buf, n);
    ::CloseHandle(read_end);
    expect_ended_well(run);
    EXPECT_EQ(got, banner_as_lines());
}

// NUL is a character device like the console, and still redirected output.
TEST(RedirectedStdout, NulTakesTheTextsAndTheConsoleIsBlanked) {
    RunOptions options;
    options.out = create_for_writing("NUL");
    options.typed_before = {key_down('X', 'x')};
    const RunResult run = run_on_console(options);
    ::CloseHandle(options.out);
    expect_ended_well(run);
    expect_blank_grey(run.screen);
}

// A full disk loses the bytes and nothing else: the run ends normally.
TEST(RedirectedStdout, FullDiskIsIgnored) {
    Redirected in("x.txt");
    write_file(in.path, "x");
    RunOptions options;
    options.out = create_for_writing("Z:\\dev\\full");
    ASSERT_NE(options.out, INVALID_HANDLE_VALUE);
    options.in = open_for_reading(in.path);
    const RunResult run = run_on_console(options);
    ::CloseHandle(options.out);
    ::CloseHandle(options.in);
    expect_ended_well(run);
    expect_blank_grey(run.screen);
}

TEST(RedirectedStdout, No87ValueComesFirstWithoutItsLeadingBlanks) {
    Redirected out("no87.txt");
    Redirected in("x.txt");
    write_file(in.path, "x");
    RunOptions options;
    options.out = create_for_writing(out.path);
    options.in = open_for_reading(in.path);
    options.no87 = "  coprocessor off";
    const RunResult run = run_on_console(options);
    ::CloseHandle(options.out);
    ::CloseHandle(options.in);
    expect_ended_well(run);
    EXPECT_EQ(read_file(out.path), "coprocessor off\r\n" + banner_as_lines());
}

// Redirected input ends the wait at the first poll, with a byte, at its
// end, or on a failed read, which counts as a key.
struct InputCase {
    const char* name;
    const char* contents;  // a file holding these bytes, when not null
    std::size_t size;
    const char* path;      // else this path
    bool directory;
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class RedirectedStdin : public ::testing::TestWithParam<InputCase> {};

TEST_P(RedirectedStdin, EndsAtTheFirstPollWithTheBannerShown) {
    const InputCase& c = GetParam();
    Redirected file("in.bin");
    std::string path = c.path != nullptr ? c.path : file.path;
    if (c.contents != nullptr) write_file(file.path, std::string(c.contents, c.size));
    if (c.directory) {
        char dir[MAX_PATH];
        path.assign(dir, ::GetTempPathA(MAX_PATH, dir));
    }
    RunOptions options;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    options.in = c.directory ? ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                             : open_for_reading(path);
    ASSERT_NE(options.in, INVALID_HANDLE_VALUE);
    // A key on the console must not be what ends it.
    options.typed_before = {key_down('K', 'k')};
    const RunResult run = run_on_console(options);
    ::CloseHandle(options.in);
    expect_ended_well(run);
    EXPECT_EQ(run.screen.trimmed(15), "                           (555) 014-9600 9600 Baud");
    EXPECT_EQ(run.screen.trimmed(3), "30 Second Halvermot Utility Running");
    EXPECT_EQ(run.screen.cursor.Y, 2);
    EXPECT_EQ(run.screen.cursor.X, 36);
    ASSERT_EQ(run.left.size(), 1u);
    EXPECT_EQ(run.left[0].Event.KeyEvent.uChar.AsciiChar, 'k');
}

const InputCase kInputCases[] = {
    // name           contents  size  path    directory
    {"empty_file",    "",       0,    nullptr, false},
    {"byte_zero",     "\0",     1,    nullptr, false},
    {"two_bytes",     "ab",     2,    nullptr, false},
    {"nul_device",    nullptr,  0,    "NUL",   false},
    {"directory",     nullptr,  0,    nullptr, true},
};

INSTANTIATE_TEST_SUITE_P(Inputs, RedirectedStdin, ::testing::ValuesIn(kInputCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace halvm::test
