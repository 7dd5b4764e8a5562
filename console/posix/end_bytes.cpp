#include "console/posix/end_bytes.h"

#include <algorithm>

namespace halvm {

std::string_view EndBytes::published() noexcept {
    const int slot = slots_.current;
    std::atomic_signal_fence(std::memory_order_acquire);
    return {slots_.bytes[slot], static_cast<std::size_t>(slots_.len[slot])};
}

void EndBytes::withdraw() {
    slots_.len[0] = 0;
    slots_.len[1] = 0;
}

// Into the slot that is not current, which no handler reads; then, behind
// the fence, that slot made current.
void EndBytes::publish(std::string_view bytes) {
    const int next = 1 - slots_.current;
    const std::size_t n = std::min(bytes.size(), kMaxBytes);
    std::copy_n(bytes.data(), n, slots_.bytes[next]);
    slots_.len[next] = static_cast<std::sig_atomic_t>(n);
    std::atomic_signal_fence(std::memory_order_release);
    slots_.current = next;
}

void EndBytes::keep(CursorAt at, std::string_view bytes, bool movable) {
    publish(bytes);
    before_ = at_;
    settled_before_ = settled_;
    at_ = console_at_ = at;
    settled_ = movable ? at : kNowhere;
}

}  // namespace halvm
