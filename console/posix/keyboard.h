#pragma once
// The keyboard side of the console: standard input held in key mode while
// the program runs, and polled one key at a time without waiting.

#include <sys/types.h>

#include <atomic>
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
    bool is_terminal() const { return (kept_.load(std::memory_order_relaxed) & kTerminal) != 0; }
    bool redirected() const { return !is_terminal(); }

    // On a terminal: never waits; at most the bytes of one key are taken.
    // The start of a key whose rest has not come yet (ESC [ 1 ; 5 without
    // its final byte, the first byte of a UTF-8 character) is kept, and
    // the key is read whole at a later poll: until then it gives nothing.
    // Redirected: waits for one byte; a byte, whatever its value, is a key;
    // a signal while it waits is told as `interrupted`.
    // A signal noted (note_signal) before a poll makes that poll take
    // nothing and tell `interrupted`, so that the console acts on it first.
    // Inline, so that the usual case (nothing waiting, nothing noted: one
    // read that gives 0) costs nothing more than the read.
    KeyPoll poll_key() {
        if (kept_.load(std::memory_order_relaxed) == kIdleTerminal) {
            const ssize_t r = sys_io().read(fd_, &pending_[0], 1);
            if (r == 0) [[likely]] return KeyPoll{};
            return after_first_read(r);
        }
        return poll_not_idle();
    }

    // For signal handlers (note_terminal_resized, note_continued): the next
    // poll, or the wait in wait_key, tells `interrupted`. What the handler
    // noted elsewhere is written before this. Async-signal-safe.
    void note_signal() noexcept { kept_.fetch_or(kNoted, std::memory_order_release); }

    // Blocks until a key is taken (for tools and the fatal-error prompt), or
    // a signal interrupts the wait (`interrupted`).
    KeyPoll wait_key();

    // Throws away every key waiting on the terminal, and what it kept.
    void discard_waiting();

    // Tells `sink` (null: no one) the bytes of every key taken from now on.
    void set_key_bytes_sink(KeyBytesSink* sink) { sink_ = sink; }

private:
    KeyPoll after_first_read(ssize_t r);
    KeyPoll poll_not_idle();
    KeyPoll poll_terminal();
    KeyPoll poll_redirected();
    KeyPoll take_note();
    bool discard_sequence_tail();
    std::size_t kept_len() const { return kept_.load(std::memory_order_relaxed) & kLenMask; }
    void keep(std::uint8_t byte);
    void drop_front(std::size_t n);

    // Whether the keyboard is a terminal, how many bytes of a key not yet
    // returned it keeps (pending_), and whether a signal was noted since
    // the last poll that told it: in one word, so that the idle poll tests
    // all three with one comparison (kIdleTerminal), once a tick. A signal
    // handler sets kNoted in it at any moment, so the main flow changes the
    // word only by atomic read-modify-writes, never by a store: a handler's
    // bit is never lost.
    static constexpr std::uint32_t kLenMask = 0xff;
    static constexpr std::uint32_t kTerminal = 1u << 8;
    static constexpr std::uint32_t kNoted = 1u << 9;
    static constexpr std::uint32_t kIdleTerminal = kTerminal;
    static_assert(kMaxKeyBytes <= kLenMask, "the kept count holds a count of pending_");
    // A handler may only touch a lock-free atomic.
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

    // First: its address is the keyboard's, which the idle poll's slow path
    // is called with anyway, so its test in the wait's loop takes no
    // register of its own.
    std::atomic<std::uint32_t> kept_{0};
    int fd_ = 0;
    DecoderOptions options_;
    // Bytes read from the terminal that belong to a key not yet returned.
    std::uint8_t pending_[kMaxKeyBytes]{};
    // pending_ holds only the start of a key: the next poll reads first.
    bool unfinished_ = false;
    KeyBytesSink* sink_ = nullptr;
};

}  // namespace halvm
