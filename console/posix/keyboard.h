#pragma once
// The keyboard side of the console: standard input held in key mode while
// the program runs, and polled one key at a time without waiting.

#include <sys/types.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "console/key_bytes.h"
#include "console/posix/environment.h"
#include "console/terminal/key_decoder.h"
#include "console/key_text.h"
#include "console/posix/sys_io.h"

namespace halvm {

class Keyboard {
public:
    // Decides once whether `fd` is a terminal. If it is, hands its settings
    // to the hand-back and switches to key mode: bytes as typed, no echo,
    // no signal, suspend or flow-control keys. Nothing waiting is
    // discarded. The settings come back through hand_back::give_back().
    // The keys it reads are as `env` says the terminal sends them.
    void start(int fd, const TerminalEnvironment& env);
    bool is_terminal() const { return kept_.terminal; }
    bool redirected() const { return !kept_.terminal; }

    // On a terminal: never waits; at most the bytes of one key are taken.
    // The start of a key whose rest has not come yet (ESC [ 1 ; 5 without
    // its final byte, the first byte of a UTF-8 character) is kept, and
    // the key is read whole at a later poll: until then it gives nothing.
    // Redirected: waits for one byte; a byte, whatever its value, is a key;
    // a signal while it waits is told as `interrupted`.
    // Inline, so that the usual case (nothing waiting: one read that gives
    // 0) costs nothing more than the read.
    KeyPoll poll_key() {
        if (std::bit_cast<std::uint16_t>(kept_) == kIdleTerminal) {
            const ssize_t r = sys_io().read(fd_, &pending_[0], 1);
            if (r == 0) [[likely]] return KeyPoll{};
            return after_first_read(r);
        }
        return kept_.terminal ? poll_terminal() : poll_redirected();
    }

    // Blocks until a key is taken (for tools and the fatal-error prompt), or
    // a signal interrupts the wait (`interrupted`).
    KeyPoll wait_key();

    // Throws away every key waiting on the terminal, and what it kept.
    void discard_waiting();

    // Tells `sink` (null: no one) the bytes of every key taken from now on.
    void set_key_bytes_sink(KeyBytesSink* sink) { sink_ = sink; }

private:
    KeyPoll after_first_read(ssize_t r);
    KeyPoll poll_terminal();
    KeyPoll poll_redirected() { return redirected_key(read_byte_blocking(fd_), sink_); }
    bool discard_sequence_tail();
    void drop_front(std::size_t n);

    // Whether the keyboard is a terminal, and how many bytes of a key not
    // yet returned it keeps (pending_). Side by side in one word: the idle
    // poll tests both with one comparison (kIdleTerminal), once a tick.
    struct Kept {
        bool terminal = false;
        std::uint8_t len = 0;
    };
    static_assert(kMaxKeyBytes <= 255, "Kept::len holds a count of pending_");
    static constexpr std::uint16_t kIdleTerminal = std::bit_cast<std::uint16_t>(Kept{true, 0});

    int fd_ = 0;
    Kept kept_;
    DecoderOptions options_;
    // Bytes read from the terminal that belong to a key not yet returned.
    std::uint8_t pending_[kMaxKeyBytes]{};
    // pending_ holds only the start of a key: the next poll reads first.
    bool unfinished_ = false;
    KeyBytesSink* sink_ = nullptr;
};

}  // namespace halvm
