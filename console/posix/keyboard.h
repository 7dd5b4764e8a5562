#pragma once
// The keyboard side of the console: standard input held in key mode while
// the program runs, and polled one key at a time without waiting.

#include <sys/types.h>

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
    // The keys it reads are as `env` says the terminal sends them, and as
    // `strings` (kept by the caller while the keyboard reads) name them.
    void start(int fd, const TerminalEnvironment& env, const KeyStrings& strings);
    bool is_terminal() const { return next_ != Next::wait_for_byte; }
    bool redirected() const { return next_ == Next::wait_for_byte; }
    int fd() const { return fd_; }

    // On a terminal: never waits; at most the bytes of one key are taken.
    // The start of a key whose rest has not come yet (ESC [ 1 ; 5 without
    // its final byte, the first byte of a UTF-8 character) is kept, and
    // the key is read whole at a later poll: until then it gives nothing.
    // Redirected: waits for one byte; a byte, whatever its value, is a key;
    // a signal while it waits is told as `interrupted`.
    // False when the terminal had nothing waiting: the idle tick's poll,
    // one read that finds nothing, inline. Otherwise `got` says what came
    // of it, which may still be no key (a key dropped, the start of one).
    bool poll_key(KeyPoll& got) {
        if (next_ == Next::read) {
            // A failed read from the terminal is a hang-up.
            const ByteRead first = read_byte_now(fd_);
            if (first.status == ByteRead::none) [[likely]] return false;
            if (first.status != ByteRead::byte) {
                got = {KeyText::none(), first.status == ByteRead::failed};
                return true;
            }
            keep(first.value);
        } else if (next_ == Next::wait_for_byte) {
            got = poll_redirected();
            return true;
        }
        got = take_kept();
        return true;
    }

    // Whether a poll must read before it can give a key: on a terminal,
    // nothing is kept, or only the start of a key. A redirected poll waits
    // for its byte itself.
    bool needs_input() const { return next_ == Next::read; }

    // Throws away every key waiting on the terminal, and what it kept.
    void discard_waiting();

    // Tells `sink` (null: no one) the bytes of every key taken from now on.
    void set_key_bytes_sink(KeyBytesSink* sink) { sink_ = sink; }

private:
    [[gnu::cold]] KeyPoll take_kept();
    [[gnu::cold]] KeyPoll poll_redirected();
    bool discard_sequence_tail();
    void keep(std::uint8_t byte) { pending_[kept_++] = byte; }
    void drop_front(std::size_t n);

    // What the next poll begins with.
    enum class Next : std::uint8_t {
        read,           // a terminal, nothing kept or only the start of a key
        decode,         // a terminal, bytes kept that may make a key already
        wait_for_byte,  // redirected
    };

    int fd_ = 0;
    Next next_ = Next::wait_for_byte;
    DecoderOptions options_;
    // Bytes read from the terminal that belong to a key not yet returned:
    // the first kept_ of pending_.
    std::uint8_t pending_[kMaxKeyBytes]{};
    std::size_t kept_ = 0;
    KeyBytesSink* sink_ = nullptr;
};

}  // namespace halvm
