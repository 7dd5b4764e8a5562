#pragma once
// Giving the terminal back, in one place: the keyboard settings found at
// start, the key mode put in their place, and sending the bytes that end
// the screen (saved cursor and attributes back, the cursor at the console's
// cursor, shown), which console/posix/end_bytes.h keeps ready. The
// keyboard, the end step and the signal handlers all go through give_back()
// and take_again().
//
// Only the main flow changes what is held here, and a handler runs between
// two of its steps, never beside them: sig_atomic_t stores and signal
// fences are enough for a handler never to see half an update.
//
// The end bytes are owed once per take-over of the screen: the first
// give_back() after it sends them, any later one (a second signal, a stop
// and then a signal before the screen is taken again, the end step after a
// handler) sends nothing until the next take-over. No two give-backs run
// at once: each handler holds every signal whose handler gives back, and
// give_back() holds them all while it runs in the main flow.

#include <signal.h>
#include <termios.h>

#include <cerrno>

namespace halvm::hand_back {

// errno as it was when made, put back when gone: a signal handler must leave
// it as the code it interrupted had it.
class KeepErrno {
public:
    KeepErrno() noexcept : saved_(errno) {}
    ~KeepErrno() { errno = saved_; }
    KeepErrno(const KeepErrno&) = delete;
    KeepErrno& operator=(const KeepErrno&) = delete;

private:
    int saved_;
};

// Every signal held while it lives, so that no handler runs in between;
// all but TTOU and TTIN, which a write or read from the background must
// still meet. Async-signal-safe.
class HeldSignals {
public:
    HeldSignals() noexcept;
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t before_;
};

// ---- The main flow says what there is to give back ----

// The keyboard's terminal, the settings found there, and the key mode that
// take_again() puts in their place until the console lets go.
void hold_keyboard(int fd, const termios& found, const termios& key_mode);
// Where the end bytes go; -1 for nowhere.
void set_display(int fd);
// The screen is taken (its first operation, or again after a stop): the
// end bytes published are owed from now on. With every signal held, after
// the end bytes that undo the whole take-over are published and before its
// first byte is written (EndBytes::take_over).
void screen_taken();
// The end step has begun: key mode is never taken again.
void let_go();
// Nothing is held any more (the console is gone).
void forget();
// Whether give_back() has sent end bytes since the last call. For the main
// flow, with the signals whose handlers give back held.
bool take_screen_given_back();

// ---- Anyone, signal handlers included: async-signal-safe, errno kept ----

// The settings found at start, then the end bytes published
// (EndBytes::published), when owed, in one write; every signal held
// meanwhile.
void give_back() noexcept;
// Key mode again after a give_back(), unless the console has let go.
void take_again() noexcept;

// ---- For a test tool that watches the give-backs (the fault probe) ----

// What one give_back() found and did. A write's result is its return value,
// with errno beside it when that is -1.
struct GiveBackSeen {
    static constexpr int kMaxWrites = 4;
    int keyboard_fd = -1;
    int settings_result = 0;  // tcsetattr's, when keyboard_fd >= 0
    int owed = 0;
    int end_len = 0;
    int display_fd = -1;
    int writes = 0;  // tried; the first kMaxWrites are kept
    long write_result[kMaxWrites]{};
    int write_errno[kMaxWrites]{};
};
// Called at the end of every give_back(), from whatever handler ran it, so
// it must be async-signal-safe; nullptr for none (the program's own case).
void watch_give_backs(void (*watcher)(const GiveBackSeen&)) noexcept;

}  // namespace halvm::hand_back
