#pragma once
// Giving the terminal back, in one place: the keyboard settings found at
// start, the key mode put in their place, and sending the bytes that end
// the screen (the take-over given back, the cursor at the console's cursor,
// shown), which console/posix/end_bytes.h keeps ready and says are owed.
// The keyboard, the end step and the signal handlers all go through
// give_back() and take_again().
//
// Only the main flow changes what is held here, and a handler runs between
// two of its steps, never beside them: sig_atomic_t stores and signal
// fences are enough for a handler never to see half an update.
//
// The end bytes are owed once per take-over of the screen (EndBytes): the
// first give_back() after it sends them, any later one (a second signal, a
// stop and then a signal before the screen is taken again, the end step
// after a handler) sends nothing until the next take-over. No two give-backs run
// at once: each handler holds every signal whose handler gives back, and
// give_back() holds them all while it runs in the main flow.

#include <sys/types.h>
#include <termios.h>

#include <cstddef>

#include "console/posix/held_signals.h"

namespace halvm::hand_back {

// ---- The main flow says what there is to give back ----

// The keyboard's terminal, the settings found there, and the key mode that
// take_again() puts in their place until the console lets go.
void hold_keyboard(int fd, const termios& found, const termios& key_mode);
// Where the end bytes go; -1 for nowhere.
void set_display(int fd);
// The end step has begun: key mode is never taken again.
void let_go();
// Nothing is held any more (the console is gone).
void forget();
// Whether give_back() has sent end bytes since the last call. For the main
// flow, with the signals whose handlers give back held.
bool take_screen_given_back();

// ---- Anyone, signal handlers included: async-signal-safe, errno kept ----

// The settings found at start, then the end bytes, when owed
// (EndBytes::take_owed), in one write; every signal held meanwhile.
void give_back() noexcept;
// Key mode again after a give_back(), unless the console has let go.
void take_again() noexcept;

// ---- The calls a give-back makes, a seam for a test tool that watches them ----

// The fault probe puts its own in, which note what each call did; the
// program's are the system's.
struct GiveBackIo {
    int (*set_settings)(int fd, int when, const termios* settings);
    ssize_t (*write)(int fd, const void* buf, std::size_t n);
};
GiveBackIo& give_back_io();

}  // namespace halvm::hand_back
