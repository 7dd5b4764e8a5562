/*
 * Builds the bytes that end the screen and hands their form from the main flow to signal handlers.
 * publish() fills the spare slot and then switches to it; published() reads the current slot and
 * the cursor's place, and compose() joins them in the caller's buffer.
 */
#include "console/posix/end_bytes.h"

#include <algorithm>

#include "console/terminal/cursor_moves.h"

namespace halvm {

std::size_t EndBytes::compose(const Form& form, CursorAt at, char* buf, std::size_t cap) noexcept {
    std::size_t len = 0;
    auto put = [&](std::string_view s) {
        // Cutting each piece to the room left keeps len within cap, so the subtraction cannot
        // wrap.
        const std::size_t n = std::min(s.size(), cap - len);
        std::copy_n(s.data(), n, buf + len);
        len += n;
    };
    put(form.head);
    if (form.rows <= 0) return len;
    char move[kMaxMoveBytes];
    // Row 30 in a 25-row form becomes 25. With rows above 0, cols must be at least 1 too, or
    // clamp's bounds would cross.
    const CursorAt to{std::clamp(at.row, 1, form.rows), std::clamp(at.col, 1, form.cols)};
    put({move, cursor_move(move, {}, to, {}, nullptr)});
    put(form.tail);
    return len;
}

std::size_t EndBytes::published(char* buf) noexcept {
    const Slot& s = slots_.slot[slots_.current];
    const CursorAt at = place_.load(std::memory_order_relaxed);
    // Pairs with the release fence in publish(): the slot's fields are read after the index that
    // chose it.
    std::atomic_signal_fence(std::memory_order_acquire);
    const auto head = static_cast<std::size_t>(s.head_len);
    const Form form{{s.bytes, head}, {s.bytes + head, static_cast<std::size_t>(s.tail_len)}, s.rows, s.cols};
    return compose(form, at, buf, kMaxBytes);
}

// Into the slot that is not current, which no handler reads; then, behind
// the fence, that slot made current.
void EndBytes::publish(const Form& form) {
    Slot& s = slots_.slot[1 - slots_.current];
    const std::size_t head = std::min(form.head.size(), kMaxBytes);
    // The head has first claim on the space: after 60 bytes of head, at most 4 of tail fit.
    const std::size_t tail = std::min(form.tail.size(), kMaxBytes - head);
    std::copy_n(form.head.data(), head, s.bytes);
    std::copy_n(form.tail.data(), tail, s.bytes + head);
    s.head_len = static_cast<std::sig_atomic_t>(head);
    s.tail_len = static_cast<std::sig_atomic_t>(tail);
    s.rows = form.rows;
    s.cols = form.cols;
    std::atomic_signal_fence(std::memory_order_release);
    slots_.current = 1 - slots_.current;
}

}  // namespace halvm
