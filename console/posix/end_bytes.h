#pragma once
// The end of the screen, kept ready for the signal handlers: the bytes'
// form (what comes before and after the cursor's place, and the terminal's
// size that place is kept within), where the end leaves the cursor (the
// console's cursor), and whether the end is owed (from a take-over until a
// give-back takes it). The display says what the form is (it formats it)
// and where the cursor is; the hand-back takes what is owed and sends it
// (hand_back::give_back).
//
// Only the main flow publishes, and a handler runs between two of its
// steps, never beside them. The form goes into two slots: the one that is
// not current may be filled at leisure, and a sig_atomic_t, set behind a
// signal fence, makes it current. The cursor's place is a lock-free atomic
// of its own. So a handler sees the form before or after, and the place
// before or after, never half of either; and each of the four pairs is an
// end that was right at some step of the main flow, since where both
// change at once (a take-over) every signal is held.
//
// Every console operation places the cursor; the bytes for the place are
// put together only when a handler (or the end step) sends them. Where the
// display says a move back to that place has nothing left to do, the place
// is kept as settled too, and such a move is skipped (settled_at): the wait
// moves to the marker on every tick.

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/posix/held_signals.h"
#include "console/screen_model.h"

namespace halvm {

// One for the process: what the handlers read is held here, not in an
// object of it.
class EndBytes {
public:
    EndBytes() = delete;

    // The most end bytes there can be; longer is cut there.
    static constexpr std::size_t kMaxBytes = 64;

    // What the end sends: `head`; then, when `rows` > 0, the cursor moved
    // to its place kept within `rows` x `cols`, by an absolute move (where
    // the terminal's cursor is, is not known when a signal comes in the
    // middle of a write), and `tail`. Empty: nothing to end.
    struct Form {
        std::string_view head;
        std::string_view tail;
        int rows = 0;
        int cols = 0;
    };

    // The form's bytes for the cursor at `at`, into `buf`, cut at `cap`;
    // returns the length. Allocates nothing and takes no lock: the handlers
    // call it too.
    static std::size_t compose(const Form& form, CursorAt at, char* buf, std::size_t cap) noexcept;

    // ---- For the give-back, in the signal handlers too: async-signal-safe ----

    // The bytes published, for the place published, into `buf` (room for
    // kMaxBytes), when they are owed, and from then on not owed; 0 when
    // nothing is owed or there is nothing to end.
    static std::size_t take_owed(char* buf) noexcept {
        if (!owed_.exchange(false)) return 0;
        return published(buf);
    }
    // The bytes published, for the place published, owed or not.
    static std::size_t published(char* buf) noexcept;

    // ---- For the main flow ----

    // Nothing published or owed any more (the console is gone).
    static void withdraw() {
        owed_.store(false);
        publish({});
        settled_ = {};
    }

    // The console's cursor, as last placed.
    static CursorAt console_at() { return place_.load(std::memory_order_relaxed); }

    // The console's cursor is at `at` now. `settled`: a move to `at` has
    // nothing to do while it stays there (the display's rule, which it
    // decides when it places the cursor); else no move is skipped until
    // the next place.
    static void place(CursorAt at, bool settled = false) {
        place_.store(at, std::memory_order_relaxed);
        settled_ = settled ? at : CursorAt{};
    }

    // Whether a move to `at` has nothing to do: the console's cursor was
    // placed there, settled, and nothing has moved it or renewed the end
    // since.
    static bool settled_at(CursorAt at) { return at.known() && settled_ == at; }

    // A new form, for the cursor at `at`: what the end depends on changed
    // (the first operation, the key modes, the end, the terminal's size).
    // No move is skipped until the display places the cursor again.
    static void renew(const Form& form, CursorAt at) {
        publish(form);
        place(at);
    }

    // The write of a take-over: `form` undoes the whole of what write()
    // sends, as the terminal will be once all of it is sent. It is
    // published and owed (until a give-back takes it), then write() runs, with every signal held from
    // before it is owed to after write() has returned. So no handler runs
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
    static void take_over(const Form& form, CursorAt at, Write&& write) {
        const HeldSignals held;
        renew(form, at);
        owed_.store(true);
        write();
    }

private:

    // A form as the handlers read it: head then tail in `bytes`.
    struct Slot {
        char bytes[kMaxBytes];
        volatile std::sig_atomic_t head_len;
        volatile std::sig_atomic_t tail_len;
        volatile std::sig_atomic_t rows;
        volatile std::sig_atomic_t cols;
    };
    // `current` says which slot; the other is filled only while it is not
    // current.
    struct Slots {
        Slot slot[2];
        volatile std::sig_atomic_t current;
    };
    static inline Slots slots_{};
    // Where the end leaves the cursor: the console's cursor.
    static inline std::atomic<CursorAt> place_{CursorAt{1, 1}};
    static_assert(std::atomic<CursorAt>::is_always_lock_free, "a signal handler reads it");
    // The console's cursor when a move there has nothing to do; not known
    // otherwise. The main flow's alone: no handler reads it.
    static inline CursorAt settled_{};
    // Set by a take-over, taken by the give-back that sends the bytes.
    static inline std::atomic<bool> owed_{false};
    static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler takes it");

    static void publish(const Form& form);
};

}  // namespace halvm
