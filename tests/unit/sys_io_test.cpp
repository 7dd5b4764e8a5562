// write_all and read_byte_blocking: what they retry, wait for and give up
// on, first through a scripted seam, then on real non-blocking pipes.

#include "console/posix/sys_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace halvm {
namespace {

// One step of a scripted system call: fail with `err`, or move `bytes`
// bytes (kAll: as many as asked; for a read, the byte `value`).
struct Step {
    int err = 0;
    long bytes = 0;
    char value = 0;
};
constexpr long kAll = -1;

Step fails(int err) { return {err, 0, 0}; }
Step moves(long n) { return {0, n, 0}; }
Step gives(char c) { return {0, 1, c}; }

struct Script {
    std::vector<Step> steps;
    std::size_t next = 0;
    std::string written;
    int calls = 0;
};
Script g_script;

const Step& next_step() {
    ++g_script.calls;
    if (g_script.next >= g_script.steps.size()) ADD_FAILURE() << "called past the script";
    static const Step kStop = fails(EBADF);
    return g_script.next < g_script.steps.size() ? g_script.steps[g_script.next++] : kStop;
}

ssize_t scripted_write(int, const void* buf, std::size_t n) {
    const Step& s = next_step();
    if (s.err != 0) {
        errno = s.err;
        return -1;
    }
    const std::size_t take = s.bytes == kAll ? n : std::min(n, static_cast<std::size_t>(s.bytes));
    g_script.written.append(static_cast<const char*>(buf), take);
    return static_cast<ssize_t>(take);
}

ssize_t scripted_read(int, void* buf, std::size_t) {
    const Step& s = next_step();
    if (s.err != 0) {
        errno = s.err;
        return -1;
    }
    if (s.bytes == 0) return 0;
    *static_cast<char*>(buf) = s.value;
    return 1;
}

// Puts the real system calls back whatever a test does.
class SysIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = sys_io();
        g_script = {};
    }
    void TearDown() override {
        sys_io() = saved_;
        for (int fd : fds_) ::close(fd);
    }
    // A pipe; poll() on it is ready at once for writing (and for reading
    // once a byte is in), which the EAGAIN steps need.
    void make_pipe(int& r, int& w, int flags = 0) {
        int p[2];
        ASSERT_EQ(::pipe2(p, O_CLOEXEC | flags), 0);
        r = p[0];
        w = p[1];
        fds_.push_back(r);
        fds_.push_back(w);
    }
    void close_now(int fd) {
        ::close(fd);
        std::erase(fds_, fd);
    }

private:
    SysIo saved_{};
    std::vector<int> fds_;
};

struct WriteCase {
    const char* name;
    std::vector<Step> steps;
    int result;           // what write_all returns
    std::size_t delivered;  // bytes that got through
};

TEST_F(SysIoTest, WriteAllRetriesWaitsAndStopsAsTheErrorSays) {
    const std::string text = "Press any key to abort...\r\n";
    const std::vector<WriteCase> cases = {
        {"whole at once",             {moves(kAll)},                            0,      text.size()},
        {"signal: tried again",       {fails(EINTR), fails(EINTR), moves(kAll)}, 0,     text.size()},
        {"short writes: go on",       {moves(1), moves(3), moves(kAll)},        0,      text.size()},
        {"not ready: wait, go on",    {fails(EAGAIN), moves(5), fails(EAGAIN), moves(kAll)}, 0, text.size()},
        {"device error stops it",     {moves(4), fails(EIO)},                   EIO,    4},
        {"full disk stops it",        {fails(ENOSPC)},                          ENOSPC, 0},
        {"reader gone stops it",      {moves(2), fails(EPIPE)},                 EPIPE,  2},
        {"nothing taken: full",       {moves(0)},                               ENOSPC, 0},
    };
    int r = -1;
    int w = -1;
    make_pipe(r, w);
    sys_io().write = scripted_write;
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_script = Script{c.steps, 0, {}, 0};
        EXPECT_EQ(write_all(w, text.data(), text.size()), c.result);
        EXPECT_EQ(g_script.written, text.substr(0, c.delivered));
        EXPECT_EQ(g_script.next, c.steps.size()) << "every step used, none more";
    }
}

// read_byte_blocking's result as the table below gives it: 1 for a byte
// (put in `byte`), 0 at the end of input, kReadInterrupted when a signal
// came first, -errno for a failure.
constexpr int kReadInterrupted = -EINTR;
int read_code(int fd, unsigned char& byte) {
    const ByteRead got = read_byte_blocking(fd);
    switch (got.status) {
    case ByteRead::byte: byte = got.value; return 1;
    case ByteRead::none: return 0;
    case ByteRead::not_ready: return -EAGAIN;
    case ByteRead::interrupted: return kReadInterrupted;
    case ByteRead::failed: break;
    }
    return -static_cast<int>(got.error);
}

struct ReadCase {
    const char* name;
    std::vector<Step> steps;
    int result;
    char byte;
    int interruptions;  // times it told of a signal, to be called again
};

TEST_F(SysIoTest, ReadByteBlockingNeverTakesNotReadyForAByte) {
    const std::vector<ReadCase> cases = {
        {"a byte",                 {gives('x')},                              1,       'x',  0},
        {"the byte 0 is a byte",   {gives('\0')},                             1,       '\0', 0},
        {"end of input",           {moves(0)},                                0,       0,    0},
        {"signal: told, again",    {fails(EINTR), fails(EINTR), gives('k')},  1,       'k',  2},
        {"not ready: wait, again", {fails(EAGAIN), fails(EAGAIN), gives('q')}, 1,      'q',  0},
        {"device error",           {fails(ENOMEDIUM)},                        -ENOMEDIUM, 0, 0},
        {"directory",              {fails(EISDIR)},                           -EISDIR, 0,    0},
    };
    int r = -1;
    int w = -1;
    make_pipe(r, w);
    ASSERT_EQ(::write(w, "!", 1), 1);  // poll() on `r` is ready at once
    sys_io().read = scripted_read;
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_script = Script{c.steps, 0, {}, 0};
        int interruptions = 0;
        unsigned char byte = 0xEE;
        int result = read_code(r, byte);
        // The caller catches up on what the signal noted, then reads again.
        for (; result == kReadInterrupted && interruptions <= c.interruptions; ++interruptions)
            result = read_code(r, byte);
        EXPECT_EQ(result, c.result);
        if (c.result == 1) {
            EXPECT_EQ(byte, static_cast<unsigned char>(c.byte));
        }
        EXPECT_EQ(interruptions, c.interruptions);
        EXPECT_EQ(g_script.next, c.steps.size());
    }
}

// A parent that leaves standard output non-blocking: far more than the
// pipe holds goes through, every byte and in order, while a slow reader
// drains it.
TEST_F(SysIoTest, WriteAllOnANonBlockingPipeLosesNothing) {
    int r = -1;
    int w = -1;
    make_pipe(r, w, O_NONBLOCK);
    std::string text;
    for (int i = 0; text.size() < 1024 * 1024; ++i) text += std::to_string(i) + "\r\n";
    std::string got;
    std::thread reader([&] {
        char buf[4096];
        for (;;) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            const ssize_t n = ::read(r, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
            if (n == 0) return;
        }
    });
    const int result = write_all(w, text.data(), text.size());
    close_now(w);
    reader.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(got.size(), text.size());
    EXPECT_TRUE(got == text) << "bytes lost or out of order";
}

// What the read on an empty non-blocking pipe did, as its calls told it.
struct PipeWait {
    int read_end = -1;
    int write_end = -1;
    int reads = 0;
    int not_ready = 0;        // reads that found nothing
    int polls = 0;
    int read_again_unwaited = 0;  // reads after a "not ready" with no poll between
    pollfd polled{-1, 0, 0};
    int timeout = 0;
};
PipeWait g_pipe_wait;

ssize_t read_telling(int fd, void* buf, std::size_t n) {
    PipeWait& p = g_pipe_wait;
    ++p.reads;
    if (p.not_ready > p.polls) {
        // Read again without waiting: the byte is let in so that the test
        // ends, and the fault is counted.
        ++p.read_again_unwaited;
        (void)!::write(p.write_end, "k", 1);
    }
    const ssize_t r = ::read(fd, buf, n);
    if (r < 0 && errno == EAGAIN) ++p.not_ready;
    return r;
}

// The wait tells where it is: the byte is written only once the read
// has come to wait in poll, and only the first time.
int poll_telling(pollfd* fds, nfds_t n, int timeout) {
    PipeWait& p = g_pipe_wait;
    if (++p.polls == 1 && n == 1) {
        p.polled = fds[0];
        p.timeout = timeout;
        (void)!::write(p.write_end, "k", 1);
    }
    return ::poll(fds, n, timeout);
}

// A non-blocking redirected stdin with nothing in it yet: the read waits
// in poll, for good, for the byte instead of ending the wait with a made-up
// one or reading again and again. The byte comes only once it waits there.
TEST_F(SysIoTest, ReadOnAnEmptyNonBlockingPipeWaitsForTheByte) {
    g_pipe_wait = {};
    make_pipe(g_pipe_wait.read_end, g_pipe_wait.write_end, O_NONBLOCK);
    sys_io().read = read_telling;
    sys_io().poll = poll_telling;
    unsigned char byte = 0;
    const int result = read_code(g_pipe_wait.read_end, byte);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(byte, 'k');
    const PipeWait& p = g_pipe_wait;
    EXPECT_EQ(p.read_again_unwaited, 0) << "read again without waiting";
    EXPECT_EQ(p.polls, 1) << "the read never waited in poll, or more than once";
    EXPECT_EQ(p.polled.fd, p.read_end);
    EXPECT_EQ(p.polled.events, POLLIN);
    EXPECT_EQ(p.timeout, -1) << "the wait ends before the byte comes";
    EXPECT_EQ(p.reads, 2) << "the empty read, then the one after the wait";
}

}  // namespace
}  // namespace halvm
