// Giving the terminal back: the end bytes go once per take-over, whoever
// asks, and a signal that comes inside the write of a take-over finds the
// bytes that undo all of it in place. The display draws into a pipe; a
// signal is raised from inside its write() at a chosen byte, and its
// handler gives back into the same pipe, so the pipe shows the order.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "console/posix/hand_back.h"
#include "console/terminal/key_modes.h"
#include "console/screen_model.h"
#include "console/posix/sys_io.h"
#include "console/posix/terminal_display.h"
#include "tests/unit/read_waiting.h"

namespace halvm {
namespace {

long g_raise_at = -1;  // the byte inside whose write SIGUSR1 is raised; -1: none
long g_written = 0;

ssize_t raising_write(int fd, const void* buf, std::size_t n) {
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

void give_back_on_signal(int) { hand_back::give_back(); }

class HandBackTest : public ::testing::Test {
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
        hand_back::forget();
        hand_back::set_display(write_fd_);
        g_raise_at = -1;
        g_written = 0;
    }
    void TearDown() override {
        hand_back::forget();
        ::sigaction(SIGUSR1, &saved_action_, nullptr);
        sys_io() = saved_io_;
        ::close(read_fd_);
        ::close(write_fd_);
    }

    std::string sent() { return test::read_waiting(read_fd_); }

    int read_fd_ = -1;
    int write_fd_ = -1;
    SysIo saved_io_{};
    struct sigaction saved_action_ {};
};

TEST_F(HandBackTest, TheEndBytesGoOncePerTakeOver) {
    hand_back::publish_end("END");
    hand_back::give_back();
    EXPECT_EQ(sent(), "") << "nothing taken, nothing owed";
    hand_back::screen_taken();
    hand_back::give_back();
    hand_back::give_back();
    ::raise(SIGUSR1);
    EXPECT_EQ(sent(), "END");
    EXPECT_TRUE(hand_back::take_screen_given_back());
    // Taken again (a continue): owed once more.
    hand_back::screen_taken();
    ::raise(SIGUSR1);
    hand_back::give_back();
    EXPECT_EQ(sent(), "END");
}

// halvm-keys' take-over: only the key modes. At any byte of their write the
// signal's give-back comes after all of them, and gives back exactly them.
TEST_F(HandBackTest, ASignalInsideTheKeyModesWriteGivesBackExactlyThem) {
    const KeyModes modes = key_modes_for(TerminalProgram::xterm);
    for (long at = 0; at < static_cast<long>(modes.on.size()); ++at) {
        SCOPED_TRACE("at byte " + std::to_string(at));
        hand_back::forget();
        hand_back::set_display(write_fd_);
        g_written = 0;
        g_raise_at = at;
        TerminalDisplay d;
        d.start(write_fd_, 25, 80);
        d.set_key_modes(modes);
        d.hold_key_modes();
        EXPECT_EQ(sent(), std::string(modes.on) + std::string(modes.off));
        hand_back::give_back();
        EXPECT_EQ(sent(), "") << "given back twice";
    }
}

// The first screen operation: its whole write, then the end bytes for it
// (the modes off, the saved cursor and attributes back, the cursor shown),
// wherever inside the write the signal lands: the push, the save, the
// hidden cursor, the colour, the clear (30 bytes in all).
TEST_F(HandBackTest, ASignalInsideTheFirstOperationGivesBackAllOfIt) {
    const KeyModes modes = key_modes_for(TerminalProgram::kitty);
    std::string whole;
    for (long at : {-1L, 0L, 1L, 4L, 5L, 6L, 7L, 12L, 22L, 23L, 29L}) {
        SCOPED_TRACE("at byte " + std::to_string(at));
        hand_back::forget();
        hand_back::set_display(write_fd_);
        g_written = 0;
        g_raise_at = at;
        ScreenModel m(25, 80);
        TerminalDisplay d;
        d.start(write_fd_, 25, 80, DisplayTraits{true, {}});
        d.set_key_modes(modes);
        m.clear();
        d.present(m);
        const std::string out = sent();
        if (at < 0) {
            whole = out;  // no signal: the operation alone
            hand_back::give_back();
            const std::string end = sent();
            EXPECT_TRUE(end.starts_with(modes.off)) << end;
            EXPECT_NE(end.find("\x1b" "8"), std::string::npos) << end;
            whole += end;
            continue;
        }
        ASSERT_LT(at, static_cast<long>(out.size())) << "the signal came after the write";
        EXPECT_EQ(out, whole);
        hand_back::give_back();
        EXPECT_EQ(sent(), "") << "given back twice";
    }
}

}  // namespace
}  // namespace halvm
