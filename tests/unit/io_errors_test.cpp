// Failed reads and writes of redirected standard input and output, driven
// through the sys_io() seam: which ones are device errors, the report they
// give byte for byte, and that every one ends the program with status 0.
// Each run is a child process, since the program ends in exit().

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/posix/sys_io.h"
#include "runtime/process.h"
#include "tests/scratch_path.h"

namespace halvm {
namespace {

// What the seam does to one stream: fail `times` calls with `err` (-1:
// every call), then pass the rest on.
struct Fault {
    int err = 0;
    int times = 0;
};

struct ChildSeam {
    int in_fd = -1;
    int out_fd = -1;
    Fault read;
    Fault write;
    int writes_tried = 0;
};
ChildSeam g_seam;  // set in the child only

bool take_fault(Fault& f) {
    if (f.err == 0 || f.times == 0) return false;
    if (f.times > 0) --f.times;
    errno = f.err;
    return true;
}

ssize_t faulty_read(int fd, void* buf, std::size_t n) {
    if (fd == g_seam.in_fd && take_fault(g_seam.read)) return -1;
    return ::read(fd, buf, n);
}

ssize_t faulty_write(int fd, const void* buf, std::size_t n) {
    if (fd == g_seam.out_fd) {
        ++g_seam.writes_tried;
        if (take_fault(g_seam.write)) return -1;
    }
    return ::write(fd, buf, n);
}

// The two things a redirected run does: write lines, take a key.
void write_two_lines(Console& c) {
    c.write_line("first");
    c.write_line("second");
    c.end_program();
}

void poll_then_say_what(Console& c) {
    const KeyText key = c.poll_key();
    char said[32];
    std::snprintf(said, sizeof said, "key %zu:%02X", key.size(), key.size() > 0 ? key[0] : 0);
    c.write_line(said);
    c.end_program();
}

struct ChildRun {
    int status = -1;
    std::string out;
    int writes_tried = 0;
};

std::string scratch(std::string_view contents) {
    std::string path = test::scratch_template("halvm-io-errors");
    const int fd = ::mkstemp(path.data());
    // Without its files the child would wait on a descriptor that is not
    // there: fail the test instead.
    if (fd < 0) throw std::runtime_error("cannot make " + path);
    (void)!::write(fd, contents.data(), contents.size());
    ::close(fd);
    return path;
}

std::string contents_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `body` as halvm's start-up runs the wait utility, in a child, with
// stdin from `input` and stdout to a file, and no terminal to draw on.
ChildRun run_redirected(std::string_view input, Fault read, Fault write, void (*body)(Console&)) {
    const std::string in_path = scratch(input);
    const std::string out_path = scratch("");
    const std::string tried_path = scratch("");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TERM", "dumb", 1);
        g_seam = {::open(in_path.c_str(), O_RDONLY), ::open(out_path.c_str(), O_WRONLY), read, write, 0};
        sys_io().read = faulty_read;
        sys_io().write = faulty_write;
        static std::string tried_file = tried_path;
        std::atexit([] {
            std::ofstream(tried_file) << g_seam.writes_tried;
        });
        static Console console;
        run_program(console, body, ConsoleStreams{g_seam.in_fd, g_seam.out_fd});
    }
    ChildRun run;
    ::waitpid(pid, &run.status, 0);
    run.out = contents_of(out_path);
    run.writes_tried = std::atoi(contents_of(tried_path).c_str());
    for (const std::string& p : {in_path, out_path, tried_path}) ::unlink(p.c_str());
    return run;
}

// CR LF, message, " in module HALVM    at address XXXX:XXXX", CR LF.
::testing::AssertionResult is_report(const std::string& out, std::string_view message) {
    const std::regex form("\r\n" + std::string(message) +
                          " in module HALVM    at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
    if (std::regex_match(out, form)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not the \"" << message << "\" report: [" << out << "]";
}

bool exited_zero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// The classification of the issue: errno, then the message on a read and
// on a write, or none where the failure is an ordinary one.
struct Classified {
    int err;
    const char* name;
    const char* on_read;
    const char* on_write;
};

const std::vector<Classified>& classification() {
    static const std::vector<Classified> rows = {
        {EROFS,       "EROFS",       "Permission denied",  "Permission denied"},
        {EACCES,      "EACCES",      "Permission denied",  "Permission denied"},
        {EPERM,       "EPERM",       "Permission denied",  "Permission denied"},
        {ENXIO,       "ENXIO",       "Device unavailable", "Device unavailable"},
        {ENODEV,      "ENODEV",      "Device unavailable", "Device unavailable"},
        {ENOMEDIUM,   "ENOMEDIUM",   "Disk not ready",     "Disk not ready"},
        {EMEDIUMTYPE, "EMEDIUMTYPE", "Disk-media error",   "Disk-media error"},
        {ETIMEDOUT,   "ETIMEDOUT",   "Device timeout",     "Device timeout"},
        {EIO,         "EIO",         "Device I/O error",   "Device fault"},
        {ENOSPC,      "ENOSPC",      nullptr,              nullptr},
        {EDQUOT,      "EDQUOT",      nullptr,              nullptr},
        {EFBIG,       "EFBIG",       nullptr,              nullptr},
        {EPIPE,       "EPIPE",       nullptr,              nullptr},
        {EISDIR,      "EISDIR",      nullptr,              nullptr},
        {EBADF,       "EBADF",       nullptr,              nullptr},
        {EINVAL,      "EINVAL",      nullptr,              nullptr},
    };
    return rows;
}

// A device error on a read is reported on stdout; any other failed read is
// a key (the byte 0), which ends the wait. Both end with status 0.
TEST(IoErrors, AFailedReadIsReportedOrTakenAsAKey) {
    for (const Classified& c : classification()) {
        SCOPED_TRACE(c.name);
        const ChildRun run = run_redirected("x", {c.err, -1}, {}, poll_then_say_what);
        EXPECT_TRUE(exited_zero(run.status)) << "status " << run.status;
        if (c.on_read != nullptr)
            EXPECT_TRUE(is_report(run.out, c.on_read));
        else
            EXPECT_EQ(run.out, "key 1:00\r\n");
    }
}

// The first line's write fails once, so the report (if any) gets through:
// a device error ends the run with its report; any other failure loses the
// line and the run goes on.
TEST(IoErrors, AFailedWriteIsReportedOrIgnored) {
    for (const Classified& c : classification()) {
        SCOPED_TRACE(c.name);
        const ChildRun run = run_redirected("", {}, {c.err, 1}, write_two_lines);
        EXPECT_TRUE(exited_zero(run.status)) << "status " << run.status;
        if (c.on_write != nullptr)
            EXPECT_TRUE(is_report(run.out, c.on_write));
        else
            EXPECT_EQ(run.out, "second\r\n");
    }
}

// When stdout itself keeps failing, its report is tried once and the
// program ends anyway: two writes in all, the line and the report.
TEST(IoErrors, AReportWithNowhereToGoIsTriedOnceAndTheProgramEnds) {
    for (const Classified& c : classification()) {
        if (c.on_write == nullptr) continue;
        SCOPED_TRACE(c.name);
        const ChildRun run = run_redirected("", {}, {c.err, -1}, write_two_lines);
        EXPECT_TRUE(exited_zero(run.status)) << "status " << run.status;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.writes_tried, 2);
    }
}

// Signals and a not-ready descriptor are not failures: the byte or line
// behind them comes through whole.
TEST(IoErrors, InterruptedOrNotReadyIsNeitherAKeyNorALoss) {
    struct Case {
        const char* name;
        Fault read;
        Fault write;
        void (*body)(Console&);
        const char* out;
    };
    const std::vector<Case> cases = {
        {"read interrupted",  {EINTR, 3},  {},          poll_then_say_what, "key 1:7A\r\n"},
        {"read not ready",    {EAGAIN, 3}, {},          poll_then_say_what, "key 1:7A\r\n"},
        {"write interrupted", {},          {EINTR, 3},  write_two_lines,    "first\r\nsecond\r\n"},
        {"write not ready",   {},          {EAGAIN, 3}, write_two_lines,    "first\r\nsecond\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun run = run_redirected("z", c.read, c.write, c.body);
        EXPECT_TRUE(exited_zero(run.status)) << "status " << run.status;
        EXPECT_EQ(run.out, c.out);
    }
}

// The end of redirected input ends the program at once, writing nothing.
TEST(IoErrors, TheEndOfRedirectedInputEndsTheProgram) {
    const ChildRun run = run_redirected("", {}, {}, poll_then_say_what);
    EXPECT_TRUE(exited_zero(run.status)) << "status " << run.status;
    EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace halvm
