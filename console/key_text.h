#pragma once
// The result of one key poll: no key (empty), a character key (one byte),
// or an extended key (the byte 0 followed by its PC extended code).
// Fixed size and trivially copyable, so polling never allocates.

#include <array>
#include <bit>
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
    constexpr std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
    constexpr const std::uint8_t* data() const { return bytes_.data(); }

    // Equal only when length and bytes agree: the one-byte text holding 0
    // differs from the empty text.
    friend constexpr bool operator==(const KeyText& a, const KeyText& b) {
        if (a.size_ != b.size_) return false;
        for (std::size_t i = 0; i < a.size_; ++i)
            if (a.bytes_[i] != b.bytes_[i]) return false;
        return true;
    }

private:
    constexpr KeyText(std::uint8_t size, std::uint8_t b0, std::uint8_t b1)
        : size_(size), bytes_{b0, b1} {}

    std::uint8_t size_ = 0;
    std::array<std::uint8_t, 2> bytes_{};
};

// What one poll of the keyboard gives, on every system.
struct KeyPoll {
    KeyText key;
    bool input_ended = false;  // end of redirected input, or the keyboard is gone
    // A signal came while the poll waited, and nothing was taken: the
    // console acts on what its handler noted, then polls again.
    bool interrupted = false;
    // Eight bytes in all, which a register returns whole: at five, the
    // compiler took the idle poll's result apart through the stack on
    // every tick.
    std::uint8_t padding_[3]{};

    // No key, nothing ended, nothing broke the poll: the idle tick's
    // result, told by one comparison.
    bool nothing() const { return std::bit_cast<std::uint64_t>(*this) == 0; }
};
static_assert(sizeof(KeyPoll) == sizeof(std::uint64_t));

}  // namespace halvm
