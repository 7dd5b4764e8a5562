// Redirected standard handles: whole writes, the device-error messages for
// the errors that only real hardware gives, driven through the ReadFile and
// WriteFile seam, and the report that follows one.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/run_time_error.h"
#include "console/win32/streams.h"
#include "runtime/fatal_report.h"
#include "runtime/process.h"
#include "tests/win32/console_driver.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace halvm {
namespace {

using test::create_for_writing;
using test::open_for_reading;
using test::read_file;
using test::temp_path;
using test::write_file;

DWORD g_error = 0;        // what the failing calls report
DWORD g_max_write = 0;    // when set, the most bytes one write takes
bool g_only_marked = false;  // fail only writes that start with "boom"

BOOL WINAPI failing_write(HANDLE h, LPCVOID buf, DWORD n, LPDWORD written, LPOVERLAPPED o) {
    const bool marked = n >= 4 && std::string_view(static_cast<const char*>(buf), 4) == "boom";
    if (g_error != 0 && (!g_only_marked || marked)) {
        *written = 0;
        ::SetLastError(g_error);
        return FALSE;
    }
    return ::WriteFile(h, buf, g_max_write != 0 && n > g_max_write ? g_max_write : n, written, o);
}

BOOL WINAPI failing_read(HANDLE, LPVOID, DWORD, LPDWORD got, LPOVERLAPPED) {
    *got = 0;
    ::SetLastError(g_error);
    return FALSE;
}

class Streams : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = stream_io();
        g_error = 0;
        g_max_write = 0;
        g_only_marked = false;
        stream_io().write_file = failing_write;
        stream_io().read_file = failing_read;
        write_file(in_path_, "x");
    }
    void TearDown() override {
        stream_io() = saved_;
        ::DeleteFileA(out_path_.c_str());
        ::DeleteFileA(in_path_.c_str());
    }
    ConsoleStreams files() {
        in_ = open_for_reading(in_path_);
        out_ = create_for_writing(out_path_);
        return {in_, out_};
    }
    void close_files() {
        ::CloseHandle(in_);
        ::CloseHandle(out_);
    }
    std::string out_path_ = temp_path("streams-out.txt");
    std::string in_path_ = temp_path("streams-in.txt");
    HANDLE in_ = nullptr;
    HANDLE out_ = nullptr;

private:
    StreamIo saved_{};
};

struct ErrorCase {
    DWORD error;
    const char* message;  // empty: an ordinary failure, ignored
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << "error " << c.error; }

const ErrorCase kErrorCases[] = {
    {ERROR_WRITE_PROTECT,        "Permission denied"},
    {ERROR_SHARING_VIOLATION,    "Permission denied"},
    {ERROR_LOCK_VIOLATION,       "Permission denied"},
    {ERROR_BAD_UNIT,             "Device unavailable"},
    {ERROR_NOT_READY,            "Disk not ready"},
    {ERROR_CRC,                  "Disk-media error"},
    {ERROR_SECTOR_NOT_FOUND,     "Disk-media error"},
    {ERROR_UNRECOGNIZED_MEDIA,   "Disk-media error"},
    {ERROR_OUT_OF_PAPER,         "Out of paper"},
    {ERROR_WRITE_FAULT,          "Device fault"},
    {ERROR_GEN_FAILURE,          "Device I/O error"},
    {ERROR_READ_FAULT,           "Device I/O error"},
    {ERROR_SEEK,                 "Device I/O error"},
    {ERROR_DISK_FULL,            ""},
    {ERROR_HANDLE_DISK_FULL,     ""},
    {ERROR_BROKEN_PIPE,          ""},
    {ERROR_NO_DATA,              ""},
    {ERROR_PIPE_NOT_CONNECTED,   ""},
    {ERROR_INVALID_HANDLE,       ""},
    {ERROR_ACCESS_DENIED,        ""},
    {ERROR_INVALID_FUNCTION,     ""},
};

class DeviceErrors : public Streams, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(DeviceErrors, RedirectedWriteRaisesTheMessageOrLosesTheBytes) {
    Console console;
    console.start(files());
    g_error = GetParam().error;
    const std::string expected = GetParam().message;
    try {
        console.write_line("lost");
        EXPECT_EQ(expected, "") << "an ordinary failure went unnoticed as a device error";
    } catch (const RunTimeError& e) {
        EXPECT_EQ(std::string(e.message), expected);
    }
    g_error = 0;
    console.write_line("kept");  // the program goes on after an ordinary failure
    close_files();
    EXPECT_EQ(read_file(out_path_), "kept\r\n");
}

TEST_P(DeviceErrors, RedirectedReadRaisesTheMessageOrCountsAsAKey) {
    Console console;
    console.start(files());
    g_error = GetParam().error;
    const std::string expected = GetParam().message;
    if (GetParam().error == ERROR_BROKEN_PIPE) {
        // A pipe whose writer has gone is the end of the input.
        KeyPoll k;
        EXPECT_TRUE(console.keyboard().poll_key(k));
        EXPECT_TRUE(k.input_ended);
    } else {
        try {
            EXPECT_EQ(console.poll_key(), KeyText::character(0));
            EXPECT_EQ(expected, "");
        } catch (const RunTimeError& e) {
            EXPECT_EQ(std::string(e.message), expected);
        }
    }
    close_files();
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceErrors, ::testing::ValuesIn(kErrorCases));

TEST_F(Streams, ShortWritesGoOnWithTheRest) {
    Console console;
    console.start(files());
    g_max_write = 3;
    console.write_line("a line longer than three bytes");
    close_files();
    EXPECT_EQ(read_file(out_path_), "a line longer than three bytes\r\n");
}

const char* const kReportPattern =
    "\r\n(Out of paper|Disk not ready) in module HALVM    at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";

// The whole way: the error raised in the wait, its report on the redirected
// output, no prompt since input is redirected too, and exit status 0.
TEST_F(Streams, DeviceErrorOnWriteIsReportedOnTheSameOutputAndEndsWithStatusZero) {
    const ConsoleStreams fds = files();
    EXPECT_EXIT(
        {
            g_error = ERROR_OUT_OF_PAPER;
            g_only_marked = true;
            static Console console;
            run_program(console, [](Console& c) { c.write_line("boom"); }, fds);
        },
        ::testing::ExitedWithCode(0), "");
    close_files();
    const std::string out = read_file(out_path_);
    EXPECT_TRUE(std::regex_match(out, std::regex(kReportPattern))) << out;
    EXPECT_NE(out.find("Out of paper"), std::string::npos);
}

TEST_F(Streams, DeviceErrorOnReadIsReportedWithoutAPrompt) {
    const ConsoleStreams fds = files();
    EXPECT_EXIT(
        {
            g_error = ERROR_NOT_READY;
            g_only_marked = true;  // the report's own writes go through
            static Console console;
            run_program(console, [](Console& c) { (void)c.poll_key(); }, fds);
        },
        ::testing::ExitedWithCode(0), "");
    close_files();
    const std::string out = read_file(out_path_);
    EXPECT_TRUE(std::regex_match(out, std::regex(kReportPattern))) << out;
    EXPECT_NE(out.find("Disk not ready"), std::string::npos);
}

// Whether the console's input buffer holds no record, by a peek that
// takes none.
bool input_buffer_empty(HANDLE in) {
    INPUT_RECORD record{};
    DWORD n = 0;
    return ::PeekConsoleInputA(in, &record, 1, &n) && n == 0;
}

// With both streams on the console: the report on the screen, the prompt,
// a wait for one key, and the console handed back. The keys waiting when
// the prompt shows are thrown away, so one is typed before the program
// starts, and the key that ends the wait only once that one is gone. The
// death test's child runs the program, and the typing is done there: the
// parent only waits for it to end.
TEST(FatalReportOnConsole, AsksForAKeyThenEndsWithStatusZero) {
    const HANDLE in = test::console_input();
    const HANDLE out = test::console_output();
    DWORD mode_before = 0;
    ::GetConsoleMode(in, &mode_before);
    if (::testing::internal::InDeathTestChild()) {
        ::FlushConsoleInputBuffer(in);
        const INPUT_RECORD before = test::key_down('X', 'x');
        DWORD n = 0;
        ::WriteConsoleInputA(in, &before, 1, &n);
        std::thread([in] {
            // A guard against a hang only: the program ends the wait once
            // the key is typed.
            for (int ms = 0; ms < 30000 && !input_buffer_empty(in); ++ms) ::Sleep(1);
            const INPUT_RECORD key = test::key_down('K', 'k');
            DWORD written = 0;
            ::WriteConsoleInputA(in, &key, 1, &written);
        }).detach();
    }
    EXPECT_EXIT(
        {
            static Console console;
            run_program(
                console,
                [](Console& c) {
                    c.clear_screen();
                    c.move_cursor(26, 1);
                },
                {in, out});
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(input_buffer_empty(in)) << "the key that ended the wait, and no other, was taken";
    ::FlushConsoleInputBuffer(in);
    const test::Screen screen = test::read_screen(out);
    EXPECT_EQ(screen.trimmed(1), "");
    EXPECT_TRUE(std::regex_match(screen.trimmed(2), std::regex("Illegal function call in module HALVM    at "
                                                                 "address [0-9A-F]{4}:[0-9A-F]{4}")))
        << screen.trimmed(2);
    EXPECT_EQ(screen.trimmed(3), "");
    EXPECT_EQ(screen.trimmed(4), "Hit any key to return to system");
    EXPECT_EQ(screen.cursor.Y, 4);
    EXPECT_EQ(screen.cursor.X, 0);
    EXPECT_TRUE(screen.cursor_info.bVisible);
    DWORD mode_after = 0;
    ::GetConsoleMode(in, &mode_after);
    EXPECT_EQ(mode_after, mode_before);
}

std::string shown_on_display(const Console& console, std::string_view text) {
    std::string shown(text.size(), '\0');
    shown.resize(no87_shown_on_display(console, text, shown.data()));
    return shown;
}

// The NO87 value on the console: what could steer it becomes '?'. In a
// single-byte code page the bytes 0x80 to 0x9F are letters; in UTF-8, the
// characters U+0080 to U+009F are controls.
TEST(No87OnConsole, ControlsShownAsQuestionMarksByTheCodePage) {
    const Console console;  // the code page decides, not the console
    const UINT found = ::GetConsoleOutputCP();
    ASSERT_TRUE(::SetConsoleOutputCP(437));
    EXPECT_EQ(shown_on_display(console, "a\x1b[2J\x07\x7f\x82\x9b" "b"), "a?[2J??\x82\x9b" "b");
    ASSERT_TRUE(::SetConsoleOutputCP(CP_UTF8));
    EXPECT_EQ(shown_on_display(console, "a\x1b\xc2\x9b\xc3\xa9" "b"), "a??\xc3\xa9" "b");
    ::SetConsoleOutputCP(found);
}

TEST(FatalReport, AddressIsCountedFromTheImageStart) {
    const auto base = reinterpret_cast<std::uintptr_t>(&__ImageBase);
    EXPECT_EQ(format_error_address(base + 0x12345).view(), "0001:2345");
    EXPECT_EQ(format_error_address(base).view(), "0000:0000");
}

}  // namespace
}  // namespace halvm
