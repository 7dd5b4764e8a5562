#include "console/posix/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/posix/hand_back.h"
#include "console/posix/sys_io.h"

namespace halvm {

namespace {

// Bytes as typed, no echo, no signal, suspend or flow-control keys.
termios key_mode(termios t) {
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return t;
}

}  // namespace

void Keyboard::start(int fd, const TerminalEnvironment& env) {
    fd_ = fd;
    termios found{};
    const bool terminal = ::isatty(fd) == 1 && ::tcgetattr(fd, &found) == 0;
    if (!terminal) {
        kept_.fetch_and(~kTerminal, std::memory_order_relaxed);
        return;
    }
    kept_.fetch_or(kTerminal, std::memory_order_relaxed);
    options_.utf8 = env.utf8;
    options_.terminal = env.family;
    hand_back::hold_keyboard(fd, found, key_mode(found));
    // TCSANOW, never a flush: keys typed before start stay readable.
    hand_back::take_again();
}

void Keyboard::discard_waiting() {
    kept_.fetch_and(~kLenMask, std::memory_order_relaxed);
    unfinished_ = false;
    if (is_terminal()) ::tcflush(fd_, TCIFLUSH);
}

// The kept count changes by read-modify-writes: a signal's note that comes
// meanwhile stays in the word.
void Keyboard::keep(std::uint8_t byte) {
    pending_[kept_len()] = byte;
    kept_.fetch_add(1, std::memory_order_relaxed);
}

void Keyboard::drop_front(std::size_t n) {
    std::memmove(pending_, pending_ + n, kept_len() - n);
    kept_.fetch_sub(static_cast<std::uint32_t>(n), std::memory_order_relaxed);
}

// Not the idle case: a signal noted, bytes of a key kept, or redirected.
KeyPoll Keyboard::poll_not_idle() {
    if ((kept_.load(std::memory_order_relaxed) & kNoted) != 0) return take_note();
    return is_terminal() ? poll_terminal() : poll_redirected();
}

KeyPoll Keyboard::poll_redirected() {
    const KeyPoll k = redirected_key(read_byte_blocking(fd_), sink_);
    return k.interrupted() ? take_note() : k;
}

// A poll or a wait that a signal broke, or that found one noted: the note
// is cleared before the console acts on what the handler noted (acquire:
// what it noted is seen), so one that comes meanwhile is told again.
KeyPoll Keyboard::take_note() {
    kept_.fetch_and(~kNoted, std::memory_order_acquire);
    return {KeyText::none(), false, true};
}

// The first byte of a poll, read by poll_key(): as read_byte_now() takes it.
// A signal in this read, which never waits, is only read again.
KeyPoll Keyboard::after_first_read(ssize_t r) {
    switch (sorted_read(r, pending_[0]).status) {
    case ByteRead::byte:
        kept_.fetch_add(1, std::memory_order_relaxed);  // pending_[0], as kept
        return poll_terminal();
    case ByteRead::interrupted: return poll_terminal();
    case ByteRead::none:
    case ByteRead::not_ready: return {};
    case ByteRead::failed: break;
    }
    return {KeyText::none(), true};
}

KeyPoll Keyboard::poll_terminal() {
    // Nothing kept, or only the start of a key: one read first, and with
    // nothing there the poll is over (the one system call of an idle tick).
    // A failed read from the terminal is a hang-up.
    if (kept_len() == 0 || unfinished_) {
        const ByteRead got = read_byte_now(fd_);
        if (got.status == ByteRead::failed) return {KeyText::none(), true};
        if (got.status != ByteRead::byte) return {};
        keep(got.value);
        unfinished_ = false;
    }
    for (;;) {
        Decoded d = decode_key({pending_, kept_len()}, false, options_);
        if (d.status == DecodeStatus::need_more) {
            // The decoder decides by kMaxKeyBytes; the bound is only a guard.
            const ByteRead got = kept_len() < kMaxKeyBytes ? read_byte_now(fd_) : ByteRead{};
            if (got.status == ByteRead::failed) return {KeyText::none(), true};
            if (got.status == ByteRead::byte) {
                keep(got.value);
                continue;
            }
            d = decode_key({pending_, kept_len()}, true, options_);
            if (d.status == DecodeStatus::need_more) {
                // Its rest is still on the way: no key yet, and none of it lost.
                unfinished_ = true;
                return {};
            }
        }
        const KeyText key = d.status == DecodeStatus::key ? d.key : KeyText::none();
        if (sink_ != nullptr) sink_->key_bytes({pending_, d.consumed}, key);
        drop_front(d.consumed);
        if (d.runs_on && !discard_sequence_tail()) return {KeyText::none(), true};
        return {key, false};
    }
}

// The rest of a sequence too long to hold: its bytes already there are read
// and dropped up to its final byte, so that its tail is not taken for keys.
// A byte that cannot belong to it stays for the next poll. False on a
// hang-up.
bool Keyboard::discard_sequence_tail() {
    // The tail as it is dropped, for the sink: in pieces of at most a key.
    std::uint8_t tail[kMaxKeyBytes];
    std::size_t n = 0;
    auto tell = [&](std::size_t at_least) {
        if (sink_ != nullptr && n >= at_least && n > 0) sink_->key_bytes({tail, n}, KeyText::none());
        if (n >= at_least) n = 0;
    };
    for (;;) {
        const ByteRead got = read_byte_now(fd_);
        if (got.status != ByteRead::byte) {
            tell(0);
            return got.status != ByteRead::failed;
        }
        const std::uint8_t byte = got.value;
        const TailByte where = overlong_tail_byte(byte);
        if (where != TailByte::outside) tail[n++] = byte;
        switch (where) {
        case TailByte::inside: tell(kMaxKeyBytes); continue;
        case TailByte::last: tell(0); return true;
        case TailByte::outside:
            tell(0);
            if (kept_len() < kMaxKeyBytes) keep(byte);
            return true;
        }
    }
}

// A signal noted before the wait is told before it sleeps.
KeyPoll Keyboard::wait_key() {
    for (;;) {
        const std::uint32_t kept = kept_.load(std::memory_order_relaxed);
        if ((kept & kNoted) != 0) return take_note();
        if ((kept & kTerminal) != 0 && ((kept & kLenMask) == 0 || unfinished_)) {
            pollfd p{fd_, POLLIN, 0};
            if (sys_io().poll(&p, 1, -1) < 0) {
                if (errno != EINTR) return {KeyText::none(), true};
                return take_note();  // a stop or a resize, caught up on now
            }
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                if (!(p.revents & POLLIN)) return {KeyText::none(), true};
            }
        }
        KeyPoll k = poll_key();
        if (!k.nothing()) return k;
    }
}

}  // namespace halvm
