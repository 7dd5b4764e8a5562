#include "console/posix/keyboard.h"

#include <termios.h>
#include <unistd.h>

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

void Keyboard::start(int fd, const TerminalEnvironment& env, const KeyStrings& strings) {
    fd_ = fd;
    termios found{};
    const bool terminal = ::isatty(fd) == 1 && ::tcgetattr(fd, &found) == 0;
    next_ = terminal ? Next::read : Next::wait_for_byte;
    if (!terminal) return;
    options_.utf8 = env.utf8;
    options_.terminal = env.family;
    options_.strings = &strings;
    hand_back::hold_keyboard(fd, found, key_mode(found));
    // TCSANOW, never a flush: keys typed before start stay readable.
    hand_back::take_again();
}

void Keyboard::discard_waiting() {
    kept_ = 0;
    if (!is_terminal()) return;
    next_ = Next::read;
    ::tcflush(fd_, TCIFLUSH);
}

void Keyboard::drop_front(std::size_t n) {
    std::memmove(pending_, pending_ + n, kept_ - n);
    kept_ -= n;
}

KeyPoll Keyboard::poll_redirected() { return redirected_key(read_byte_blocking(fd_), sink_); }

// The bytes kept, after poll_key's first read or from the last poll: read on
// while they are the start of a key, then the key they make, or none for a
// key dropped. What is left kept says how the next poll begins.
KeyPoll Keyboard::take_kept() {
    for (;;) {
        Decoded d = decode_key({pending_, kept_}, false, options_);
        if (d.status == DecodeStatus::need_more) {
            // The decoder decides by kMaxKeyBytes; the bound is only a guard.
            const ByteRead got = kept_ < kMaxKeyBytes ? read_byte_now(fd_) : ByteRead{};
            if (got.status == ByteRead::failed) return {KeyText::none(), true};
            if (got.status == ByteRead::byte) {
                keep(got.value);
                continue;
            }
            d = decode_key({pending_, kept_}, true, options_);
            if (d.status == DecodeStatus::need_more) {
                // Its rest is still on the way: no key yet, and none of it lost.
                next_ = Next::read;
                return {};
            }
        }
        const KeyText key = d.status == DecodeStatus::key ? d.key : KeyText::none();
        if (sink_ != nullptr) sink_->key_bytes({pending_, d.consumed}, key);
        drop_front(d.consumed);
        const bool hung_up = d.runs_on && !discard_sequence_tail();
        next_ = kept_ == 0 ? Next::read : Next::decode;
        if (hung_up) return {KeyText::none(), true};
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
            if (kept_ < kMaxKeyBytes) keep(byte);
            return true;
        }
    }
}

}  // namespace halvm
