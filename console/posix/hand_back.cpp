#include "console/posix/hand_back.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>

#include "console/posix/end_bytes.h"

namespace halvm::hand_back {

namespace {

struct State {
    termios found{};  // valid once keyboard_fd is set
    termios key_mode{};
    volatile std::sig_atomic_t keyboard_fd = -1;
    volatile std::sig_atomic_t keys_held = 0;  // cleared when the console lets go
    volatile std::sig_atomic_t display_fd = -1;
    volatile std::sig_atomic_t screen_given = 0;
};

State g_state;
GiveBackIo g_io{::tcsetattr, ::write};

// write() to the end: a short write goes on, a signal is retried, a busy
// descriptor (left non-blocking) is waited for; any other error gives up.
void write_whole(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = g_io.write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd pfd{fd, POLLOUT, 0};
            ::poll(&pfd, 1, -1);
        } else {
            return;
        }
    }
}

}  // namespace

void hold_keyboard(int fd, const termios& found, const termios& key_mode) {
    State& s = g_state;
    s.keyboard_fd = -1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    s.found = found;
    s.key_mode = key_mode;
    std::atomic_signal_fence(std::memory_order_release);
    s.keyboard_fd = fd;
    s.keys_held = 1;
}

void set_display(int fd) { g_state.display_fd = fd; }

void let_go() { g_state.keys_held = 0; }

void forget() {
    State& s = g_state;
    s.keys_held = 0;
    s.keyboard_fd = -1;
    s.display_fd = -1;
    EndBytes::withdraw();
    s.screen_given = 0;
}

bool take_screen_given_back() {
    const bool given = g_state.screen_given != 0;
    g_state.screen_given = 0;
    return given;
}

namespace {

void give_back_held() noexcept {
    const HeldSignals held;
    State& s = g_state;
    const int keyboard_fd = s.keyboard_fd;
    std::atomic_signal_fence(std::memory_order_acquire);
    // The keyboard first: if the write below blocks, keys already work.
    // Its settings are the same each time, so this part may come again.
    if (keyboard_fd >= 0) g_io.set_settings(keyboard_fd, TCSANOW, &s.found);
    char end[EndBytes::kMaxBytes];
    const std::size_t len = EndBytes::take_owed(end);
    const int display_fd = s.display_fd;
    if (len > 0 && display_fd >= 0) {
        write_whole(display_fd, end, len);
        s.screen_given = 1;
    }
}

}  // namespace

// Every signal held while the end bytes go: a handler that came in the
// middle of the main flow's give-back would find nothing owed and end the
// process with half of them sent.
void give_back() noexcept {
    const KeepErrno keep;
    give_back_held();
}

GiveBackIo& give_back_io() { return g_io; }

void take_again() noexcept {
    const KeepErrno keep;
    const State& s = g_state;
    const int keyboard_fd = s.keyboard_fd;
    std::atomic_signal_fence(std::memory_order_acquire);
    if (keyboard_fd >= 0 && s.keys_held) ::tcsetattr(keyboard_fd, TCSANOW, &s.key_mode);
}

}  // namespace halvm::hand_back
