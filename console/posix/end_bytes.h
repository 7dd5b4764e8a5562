#pragma once
// The bytes that end the screen, kept ready for the signal handlers: where
// the end leaves the cursor, the two slots a handler reads them from, and
// publishing into them. The display says what the bytes are (it formats
// them); the hand-back sends them (give_back) once they are owed.
//
// Only the main flow publishes, and a handler runs between two of its
// steps, never beside them. So a slot that is not the current one may be
// filled at leisure, and making it current is one store of a
// sig_atomic_t behind a signal fence: a handler sees the bytes before or
// the bytes after, never half of either.
//
// The console's cursor goes back and forth between two places in the wait
// (the marker's, and the line below it after a frame). The slot that is not
// current keeps the bytes for the place before the last one, so going back
// there only switches slots and formats nothing.

#include <atomic>
#include <bit>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "console/posix/hand_back.h"
#include "console/terminal/cursor_moves.h"

namespace halvm {

class EndBytes {
public:
    // The most end bytes there can be; longer is cut there.
    static constexpr std::size_t kMaxBytes = 64;

    // ---- For the signal handlers: async-signal-safe ----

    // The bytes of the current slot; empty when nothing has to be ended.
    static std::string_view published() noexcept;

    // ---- For the main flow ----

    // Nothing published any more (the console is gone).
    static void withdraw();

    // The console's cursor, as last placed.
    CursorAt console_at() const { return console_at_; }

    // Whether (row, col) is where the console's cursor already stands, with
    // the end bytes made for it, and a place a move may go to: a move there
    // has nothing to do. Once a tick: both halves in one comparison.
    bool settled_at(int row, int col) const { return same(settled_, {row, col}) && row > 0; }

    // The console's cursor is at `at` now. True when the bytes for it are
    // already published, or were for the place before the last and are
    // switched to; false when they have to be made (keep()). Twice a
    // frame: inline.
    bool follow(CursorAt at) {
        if (same(at, at_)) return true;
        if (!same(at, before_)) return false;
        switch_to_previous();
        return true;
    }

    // The bytes for `at`, into the slot of the place before the last, which
    // becomes current. `movable`: a move to `at` has nothing to do (see
    // settled_at); the display decides it.
    void keep(CursorAt at, std::string_view bytes, bool movable);

    // The write of a take-over: `bytes` undo the whole of what write()
    // sends, as the terminal will be once all of it is sent. They are
    // published and owed, then write() runs, with every signal held from
    // before they are owed to after it has returned. So no handler runs
    // while any byte of the take-over is on its way, and when one runs, the
    // write has ended: either it sent everything (the display's write goes
    // on after a short write, and waits on a busy descriptor) or the
    // terminal refused it (a hang-up, a write from the background), and
    // then refuses the end bytes too. The undo is exact for what went.
    // Were handlers let in during the write, no undo would be: with the
    // write cut short, "CSI < u" would pop a flag never pushed, XTRESTORE
    // and DECRC would bring back what was saved before halvm; with the undo
    // left out, the modes and the hidden cursor would stay.
    template <class Write>
    void take_over(CursorAt at, std::string_view bytes, bool movable, Write&& write) {
        {
            const hand_back::HeldSignals held;
            publish(bytes);
            hand_back::screen_taken();
            write();
        }
        // The current slot holds the bytes for this place now; the other
        // one holds nothing that is still right.
        before_ = settled_before_ = kNowhere;
        at_ = console_at_ = at;
        settled_ = movable ? at : kNowhere;
    }

    // Whatever the bytes depend on changed (the first operation, the key
    // modes, the end, the terminal's size): what was made for either place
    // no longer holds. The current slot stays published until the next
    // keep() or take_over().
    void forget() { at_ = before_ = settled_ = settled_before_ = kNowhere; }

private:
    static constexpr CursorAt kNowhere{-1, -1};

    // Both halves in one comparison.
    static bool same(CursorAt a, CursorAt b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    }

    // What the handlers read. `current` says which slot; the other is
    // filled only while it is not current.
    struct Slots {
        char bytes[2][kMaxBytes];
        volatile std::sig_atomic_t len[2];
        volatile std::sig_atomic_t current;
    };
    static inline Slots slots_{};

    static void publish(std::string_view bytes);
    // The other slot's bytes were published with their own fence, and are
    // still held: making them current copies nothing.
    void switch_to_previous() {
        std::atomic_signal_fence(std::memory_order_release);
        slots_.current = slots_.current ^ 1;
        const CursorAt at = before_;
        before_ = at_;
        at_ = console_at_ = at;
        std::swap(settled_, settled_before_);
    }

    // The place whose bytes are in the current slot, and the place whose
    // bytes are in the other one; kNowhere for none.
    CursorAt at_ = kNowhere;
    CursorAt before_ = kNowhere;
    // at_ when a move there has nothing to do, kNowhere otherwise; and the
    // same for before_.
    CursorAt settled_ = kNowhere;
    CursorAt settled_before_ = kNowhere;
    CursorAt console_at_{1, 1};
};

}  // namespace halvm
