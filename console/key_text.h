#pragma once
// The result of one key poll: no key (empty), a character key (one byte),
// or an extended key (the byte 0 followed by its PC extended code).
// Fixed size and trivially copyable, so polling never allocates.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace halvm {

class KeyText {
public:
    constexpr KeyText() = default;

    static constexpr KeyText none() { return {}; }
    static constexpr KeyText character(std::uint8_t code) { return KeyText{1, code, 0}; }
    static constexpr KeyText extended(std::uint8_t code) { return KeyText{2, 0, code}; }

    constexpr bool empty() const { return size_ == 0; }
    constexpr std::size_t size() const { return size_; }
    constexpr std::uint8_t operator[](std::size_t i) const { return i == 0 ? first_ : second_; }

    // Equal only when length and bytes agree: the one-byte text holding 0
    // differs from the empty text.
    friend constexpr bool operator==(const KeyText& a, const KeyText& b) {
        if (a.size_ != b.size_) return false;
        for (std::size_t i = 0; i < a.size_; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }

private:
    friend class KeyPoll;
    constexpr KeyText(std::uint8_t size, std::uint8_t b0, std::uint8_t b1)
        : size_(size), first_(b0), second_(b1) {}

    // Three plain bytes, not an array: a poll's result then stays in a
    // register all the way from the read to the test for no key.
    std::uint8_t size_ = 0;
    std::uint8_t first_ = 0;
    std::uint8_t second_ = 0;
};

// What one poll of the keyboard gives, on every system: a key text (empty
// when none was taken), the end of the input, or that a signal came
// while the poll waited. One plain word rather than a struct of fields: the
// idle poll's result is then zero in a register, and telling it takes one
// test, with nothing taken apart through the stack on every tick.
class KeyPoll {
public:
    constexpr KeyPoll() = default;
    // `input_ended`: end of redirected input, or the keyboard is gone.
    // `interrupted`: a signal came while the poll waited, and nothing was
    // taken; the console acts on what its handler noted, then polls again.
    constexpr KeyPoll(KeyText key, bool input_ended = false, bool interrupted = false)
        : bits_(static_cast<std::uint32_t>(key.size_) | static_cast<std::uint32_t>(key.first_) << 8 |
                static_cast<std::uint32_t>(key.second_) << 16 | (input_ended ? kEnded : 0u) |
                (interrupted ? kInterrupted : 0u)) {}

    constexpr KeyText key() const {
        return KeyText{static_cast<std::uint8_t>(bits_), static_cast<std::uint8_t>(bits_ >> 8),
                       static_cast<std::uint8_t>(bits_ >> 16)};
    }
    constexpr bool input_ended() const { return (bits_ & kEnded) != 0; }
    constexpr bool interrupted() const { return (bits_ & kInterrupted) != 0; }
    // No key, nothing ended, nothing broke the poll: the idle tick's result.
    constexpr bool nothing() const { return bits_ == 0; }

private:
    static constexpr std::uint32_t kEnded = 1u << 24;
    static constexpr std::uint32_t kInterrupted = 1u << 25;
    std::uint32_t bits_ = 0;
};

}  // namespace halvm
