// The harness's reading of a pty's master, against the answers a master
// can give, scripted: the order that loses bytes on a real pty needs the
// kernel's work queue to be late in one place, which no test can arrange.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/pty_harness.h"

namespace halvm::test {
namespace {

// One answer of read(2): bytes, or -1 with errno, or 0 (a hang-up).
struct Answer {
    std::string bytes;
    int err = 0;
};
Answer data(std::string bytes) { return {std::move(bytes), 0}; }
Answer fails(int err) { return {"", err}; }
Answer hang_up() { return {"", -1}; }

std::vector<Answer> g_script;
std::size_t g_reads = 0;

ssize_t scripted_read(int, void* buf, std::size_t n) {
    if (g_reads >= g_script.size()) {
        ADD_FAILURE() << "read again after the end";
        errno = EIO;
        return -1;
    }
    const Answer& a = g_script[g_reads++];
    if (a.err > 0) {
        errno = a.err;
        return -1;
    }
    if (a.err < 0) return 0;
    const std::size_t k = std::min(n, a.bytes.size());
    std::memcpy(buf, a.bytes.data(), k);
    return static_cast<ssize_t>(k);
}

struct Case {
    const char* what;
    std::vector<Answer> answers;
    std::string output;
    std::size_t reads;  // how many reads it takes
};

TEST(PtyHarnessReading, ReadsEverythingWrittenBeforeTheLastSlaveClosed) {
    const Case cases[] = {
        // The program's last write still on its way when the read that
        // had waited before it saw the close: its bytes come after that EIO.
        {"bytes behind the first EIO", {data("banner"), fails(EIO), data("end"), fails(EIO)}, "bannerend", 4},
        {"nothing behind the first EIO", {data("banner"), fails(EIO), fails(EIO)}, "banner", 3},
        {"EIO at once: nothing written", {fails(EIO), fails(EIO)}, "", 2},
        {"a signal in a read: read again", {fails(EINTR), data("a"), fails(EIO), fails(EINTR), data("b"), fails(EIO)}, "ab", 6},
        {"a hang-up ends it", {data("a"), hang_up()}, "a", 2},
        {"another error ends it", {data("a"), fails(EBADF)}, "a", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_script = c.answers;
        g_reads = 0;
        EXPECT_EQ(read_output_to_the_end(3, scripted_read), c.output);
        EXPECT_EQ(g_reads, c.reads);
    }
}

}  // namespace
}  // namespace halvm::test
