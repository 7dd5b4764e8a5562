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
    constexpr KeyText(std::uint8_t size, std::uint8_t b0, std::uint8_t b1)
        : size_(size), first_(b0), second_(b1) {}

    std::uint8_t size_ = 0;
    std::uint8_t first_ = 0;   // the character, or 0 before an extended code
    std::uint8_t second_ = 0;  // the extended code
};

// What one poll of the keyboard gives, on every system.
struct KeyPoll {
    // The key taken; empty when none was.
    KeyText key;
    // The end of redirected input, or the keyboard is gone.
    bool input_ended = false;
    // A signal came while the poll waited for a redirected byte, and nothing
    // was taken: the console acts on what its handler noted, then polls again.
    bool interrupted = false;

    // No key, nothing ended, nothing broke the poll.
    constexpr bool nothing() const { return key.empty() && !input_ended && !interrupted; }
};

}  // namespace halvm
