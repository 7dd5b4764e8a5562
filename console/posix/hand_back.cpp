#include "console/posix/hand_back.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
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
    // The end bytes are owed: set by a take-over, taken by the give-back
    // that sends them.
    std::atomic<int> owed{0};
};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler takes it");

State g_state;
void (*volatile g_watcher)(const GiveBackSeen&) = nullptr;

void note_write(GiveBackSeen& seen, ssize_t w) {
    if (seen.writes < GiveBackSeen::kMaxWrites) {
        seen.write_result[seen.writes] = static_cast<long>(w);
        seen.write_errno[seen.writes] = w < 0 ? errno : 0;
    }
    ++seen.writes;
}

// write() to the end: a short write goes on, a signal is retried, a busy
// descriptor (left non-blocking) is waited for; any other error gives up.
void write_whole(int fd, const char* p, std::size_t n, GiveBackSeen& seen) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        note_write(seen, w);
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

HeldSignals::HeldSignals() noexcept {
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGTTOU);
    sigdelset(&all, SIGTTIN);
    ::pthread_sigmask(SIG_BLOCK, &all, &before_);
}

HeldSignals::~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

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

void screen_taken() { g_state.owed.store(1); }

void let_go() { g_state.keys_held = 0; }

void forget() {
    State& s = g_state;
    s.keys_held = 0;
    s.keyboard_fd = -1;
    s.display_fd = -1;
    EndBytes::withdraw();
    s.screen_given = 0;
    s.owed.store(0);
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
    GiveBackSeen seen;
    seen.keyboard_fd = s.keyboard_fd;
    std::atomic_signal_fence(std::memory_order_acquire);
    // The keyboard first: if the write below blocks, keys already work.
    // Its settings are the same each time, so this part may come again.
    if (seen.keyboard_fd >= 0) seen.settings_result = ::tcsetattr(seen.keyboard_fd, TCSANOW, &s.found);
    seen.owed = s.owed.exchange(0);
    if (seen.owed != 0) {
        char end[EndBytes::kMaxBytes];
        const std::size_t len = EndBytes::published(end);
        seen.end_len = static_cast<int>(len);
        seen.display_fd = s.display_fd;
        if (len > 0 && seen.display_fd >= 0) {
            write_whole(seen.display_fd, end, len, seen);
            s.screen_given = 1;
        }
    }
    if (g_watcher != nullptr) g_watcher(seen);
}

}  // namespace

// Every signal held while the end bytes go: a handler that came in the
// middle of the main flow's give-back would find nothing owed and end the
// process with half of them sent.
void give_back() noexcept {
    const KeepErrno keep;
    give_back_held();
}

void watch_give_backs(void (*watcher)(const GiveBackSeen&)) noexcept { g_watcher = watcher; }

void take_again() noexcept {
    const KeepErrno keep;
    const State& s = g_state;
    const int keyboard_fd = s.keyboard_fd;
    std::atomic_signal_fence(std::memory_order_acquire);
    if (keyboard_fd >= 0 && s.keys_held) ::tcsetattr(keyboard_fd, TCSANOW, &s.key_mode);
}

}  // namespace halvm::hand_back
