// A full wait without a key, run under strace on a pty: the exact number
// of read() and write() calls the pause makes, and the size of each frame.
// strace is a declared dependency of the tests: without it they fail.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/banner.h"
#include "bench/syscall_log.h"
#include "tests/e2e/pty_harness.h"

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
Traced run_traced(const std::string& stdout_path) {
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
    o.env = {{"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"}};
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

TEST(SyscallCount, FullRunOnTheTerminal) {
    const Traced t = run_traced("");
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

    const std::size_t first_frame = 1 + static_cast<std::size_t>(drawn_banner_lines());
    for (std::size_t i = first_frame; i < first_frame + kFrames; ++i)
        ASSERT_LE(writes[i]->result, 12) << "frame " << i - first_frame + 1 << " sends too much";

    // The clear sends the grid's blanks once (terminals without
    // background-colour erase need them); the banner then sends only its
    // visible text, each line behind one cursor placement.
    const long grid = 25 * (8 + 80);
    EXPECT_LE(writes[0]->result, grid + 32) << "the clear costs more than the grid";
    long visible_text = 0;
    for (std::string_view line : kBanner)
        if (!line.empty()) visible_text += static_cast<long>(line.size() - line.find_first_not_of(' '));
    long banner_bytes = 0;
    for (std::size_t i = 1; i < first_frame; ++i) banner_bytes += writes[i]->result;
    EXPECT_LE(banner_bytes, visible_text + 8 * drawn_banner_lines())
        << "the banner costs more than its text and one cursor placement a line";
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
