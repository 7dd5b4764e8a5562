// A full wait without a key, run under strace on a pty: the exact number
// of read() and write() calls the pause makes, and the size of each frame.
// strace is a declared dependency of the tests: without it they fail.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/banner.h"
#include "bench/syscall_log.h"
#include "tests/e2e/pty_harness.h"
#include "tests/scratch_path.h"

namespace halvm::test {
namespace {

using bench::SyscallRecord;

constexpr int kTicks = kLaps * kTicksPerLap;
constexpr int kFrames = kLaps * 8;

std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

struct Traced {
    PtyResult run;
    std::vector<SyscallRecord> calls;
};

// halvm under `strace -f -y`: every read() and write() with the file each
// fd stands for.
Traced run_traced(const std::string& stdout_path,
                  std::vector<std::pair<std::string, std::string>> env = {}) {
    const std::string strace = find_on_path("strace");
    if (strace.empty()) {
        ADD_FAILURE() << "strace is not installed; the tests need it (make test installs it)";
        return {};
    }
    TempFile log;
    PtyOptions o;
    o.program = strace;
    o.args = {"-f", "-y", "-e", "trace=read,write", "-o", log.path(), binary("halvm")};
    o.stdout_path = stdout_path;
    o.unset_env = {"NO87"};
    // LeakSanitizer stops the world with ptrace, which strace already holds.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back({"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"});
    o.env = env;
    o.timeout_ms = 60000;
    Traced t;
    t.run = run_on_pty(o);
    t.calls = bench::parse_strace_log(log.contents());
    return t;
}

std::vector<const SyscallRecord*> matching(const std::vector<SyscallRecord>& calls,
                                           bool (*keep)(const SyscallRecord&)) {
    std::vector<const SyscallRecord*> out;
    for (const SyscallRecord& c : calls)
        if (keep(c)) out.push_back(&c);
    return out;
}

// An empty banner line changes no cell, so it sends nothing.
int drawn_banner_lines() {
    return static_cast<int>(std::count_if(kBanner.begin(), kBanner.end(),
                                          [](std::string_view line) { return !line.empty(); }));
}

void expect_polls(const std::vector<SyscallRecord>& calls) {
    const auto polls = matching(calls, bench::is_keyboard_read);
    EXPECT_EQ(static_cast<int>(polls.size()), kTicks) << "one read() of the keyboard per poll";
    for (const SyscallRecord* r : polls) {
        ASSERT_EQ(r->requested, 1) << "each poll reads one byte";
        ASSERT_EQ(r->result, 0) << "nothing was typed, so no poll took a byte";
    }
}

// A scratch terminfo directory with one compiled entry, with or without
// background-colour erase.
class ScratchTerminfo {
public:
    explicit ScratchTerminfo(bool bce) {
        std::vector<std::uint8_t> v;
        auto put16 = [&](int n) {
            v.push_back(static_cast<std::uint8_t>(n & 0xFF));
            v.push_back(static_cast<std::uint8_t>(n >> 8));
        };
        for (int n : {0432, static_cast<int>(kName.size() + 1), 29, 0, 0, 0}) put16(n);
        v.insert(v.end(), kName.begin(), kName.end());
        v.push_back(0);
        for (int i = 0; i < 29; ++i) v.push_back(i == 28 && bce ? 1 : 0);
        std::string tmpl = test::scratch_template("halvm-terminfo");
        dir_ = ::mkdtemp(tmpl.data()) != nullptr ? tmpl : "";
        const std::string sub = dir_ + "/h";
        ::mkdir(sub.c_str(), 0700);
        const int fd = ::open((sub + "/" + std::string(kName)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            if (::write(fd, v.data(), v.size()) != static_cast<ssize_t>(v.size())) ADD_FAILURE() << "entry";
            ::close(fd);
        }
    }
    ~ScratchTerminfo() { (void)!std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::vector<std::pair<std::string, std::string>> env() const {
        return {{"TERM", std::string(kName)}, {"TERMINFO", dir_}};
    }
    static constexpr std::string_view kName = "halvm-test";

private:
    std::string dir_;
};

// The bytes of a full run on the 80x25 pty, write by write: the clear, the
// banner's visible text behind one cursor move a line, the first frame
// behind a CUP, the second behind two backspaces, every later one a
// backspace and its middle character, and the end step.
TEST(SyscallCount, FullRunOnTheTerminal) {
    struct Case {
        bool bce;
        // DECSC, the drawing's character set and modes (16), hidden cursor,
        // colour, erase, and without bce the grid's blanks
        long clear;
    };
    // Without bce: 2,000 blanks, rows 2 to 25 each behind ESC[rH.
    for (const Case c : {Case{true, 41}, Case{false, 41 + 2000 + 8 * 4 + 16 * 5}}) {
        SCOPED_TRACE(c.bce ? "bce" : "no bce");
        const ScratchTerminfo terminfo(c.bce);
        const Traced t = run_traced("", terminfo.env());
        if (HasFailure()) return;  // no strace: said once, above
        ASSERT_FALSE(t.run.timed_out);
        ASSERT_EQ(t.run.exit_code, 0);
        ASSERT_FALSE(t.calls.empty()) << "strace logged nothing";
        expect_polls(t.calls);

        const auto writes = matching(t.calls, bench::is_terminal_write);
        // The clear, the banner's drawn lines, one per frame, the end step.
        const int expected = 1 + drawn_banner_lines() + kFrames + 1;
        ASSERT_EQ(static_cast<int>(writes.size()), expected);
        EXPECT_EQ(matching(t.calls, [](const SyscallRecord& r) {
                      return r.name == "write" && !bench::is_terminal_write(r);
                  }).size(),
                  0u)
            << "nothing is written anywhere but the terminal";
        // The terminal's description is read once, in one call.
        EXPECT_EQ(matching(t.calls, [](const SyscallRecord& r) {
                      return r.name == "read" && r.path.find("halvm-test") != std::string::npos;
                  }).size(),
                  1u);

        EXPECT_EQ(writes[0]->result, c.clear);
        long banner_bytes = 0;
        const std::size_t first_frame = 1 + static_cast<std::size_t>(drawn_banner_lines());
        for (std::size_t i = 1; i < first_frame; ++i) banner_bytes += writes[i]->result;
        // 194 characters of visible text and 25 bytes of cursor moves;
        // without bce the blanks leave the cursor unknown: ESC[H first.
        EXPECT_EQ(banner_bytes, 194 + 25 + (c.bce ? 0 : 3));
        EXPECT_EQ(writes[first_frame]->result, 10) << "ESC[3;37H[|]";
        EXPECT_EQ(writes[first_frame + 1]->result, 3) << "BS BS /";
        for (std::size_t i = first_frame + 2; i < first_frame + kFrames; ++i)
            ASSERT_EQ(writes[i]->result, 2) << "frame " << i - first_frame + 1;
        EXPECT_EQ(writes.back()->result, 16) << "ESC[0m ESC 8 ESC[4H ESC[?25h";
        long total = 0;
        for (const SyscallRecord* w : writes) total += w->result;
        EXPECT_EQ(total, c.bce ? 1885 : 4000);
    }
}

TEST(SyscallCount, FullRunWithStdoutRedirected) {
    TempFile out;
    const Traced t = run_traced(out.path());
    if (HasFailure()) return;
    ASSERT_FALSE(t.run.timed_out);
    ASSERT_EQ(t.run.exit_code, 0);
    ASSERT_FALSE(t.calls.empty()) << "strace logged nothing";
    expect_polls(t.calls);

    // Each banner line and each frame is one write() of its text and CR LF.
    std::vector<std::string_view> texts(kBanner.begin(), kBanner.end());
    for (int frame = 0; frame < kFrames; ++frame) texts.push_back(kMarkerFrames[frame % 4]);
    const auto lines = matching(t.calls, bench::is_stdout_file_write);
    ASSERT_EQ(lines.size(), texts.size());
    std::string expected_file;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(lines[i]->result, static_cast<long>(texts[i].size()) + 2) << "line " << i + 1;
        expected_file += std::string(texts[i]) + "\r\n";
    }
    EXPECT_EQ(out.contents(), expected_file);

    // The terminal still gets the clear and the end step, and nothing else.
    EXPECT_EQ(matching(t.calls, bench::is_terminal_write).size(), 2u);
}

}  // namespace
}  // namespace halvm::test
