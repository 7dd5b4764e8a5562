#pragma once
// A display that draws into a pipe, and a signal raised from inside its
// write() at a chosen byte whose handler gives the terminal back into the
// same pipe: what the pipe holds shows the order of the two.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <string>

#include "console/posix/hand_back.h"
#include "console/posix/sys_io.h"
#include "tests/unit/read_waiting.h"

namespace halvm::test {

inline long g_raise_at = -1;  // the byte inside whose write SIGUSR1 is raised; -1: none
inline long g_written = 0;

inline ssize_t raising_write(int fd, const void* buf, std::size_t n) {
    const long before = g_raise_at - g_written;
    if (g_raise_at < 0 || before < 0 || before >= static_cast<long>(n)) {
        const ssize_t w = ::write(fd, buf, n);
        if (w > 0) g_written += w;
        return w;
    }
    g_raise_at = -1;
    const ssize_t w = before == 0 ? 0 : ::write(fd, buf, static_cast<std::size_t>(before));
    ::raise(SIGUSR1);
    if (w > 0) g_written += w;
    return w;
}

inline void give_back_on_signal(int) { hand_back::give_back(); }

class GiveBackPipe : public ::testing::Test {
protected:
    void SetUp() override {
        int p[2];
        ASSERT_EQ(::pipe(p), 0);
        read_fd_ = p[0];
        write_fd_ = p[1];
        ASSERT_EQ(::fcntl(read_fd_, F_SETFL, O_NONBLOCK), 0);
        saved_io_ = sys_io();
        sys_io().write = raising_write;
        struct sigaction sa {};
        sa.sa_handler = give_back_on_signal;
        sigemptyset(&sa.sa_mask);
        ASSERT_EQ(::sigaction(SIGUSR1, &sa, &saved_action_), 0);
        start_over();
    }
    void TearDown() override {
        hand_back::forget();
        ::sigaction(SIGUSR1, &saved_action_, nullptr);
        sys_io() = saved_io_;
        ::close(read_fd_);
        ::close(write_fd_);
    }

    // Nothing held, the display the pipe, and the signal raised inside the
    // write at byte `raise_at` from now on (-1: never).
    void start_over(long raise_at = -1) {
        hand_back::forget();
        hand_back::set_display(write_fd_);
        g_raise_at = raise_at;
        g_written = 0;
    }

    std::string sent() { return read_waiting(read_fd_); }

    int read_fd_ = -1;
    int write_fd_ = -1;
    SysIo saved_io_{};
    struct sigaction saved_action_ {};
};

}  // namespace halvm::test
