#pragma once
// Giving the terminal back, in one place: the keyboard settings found at
// start, the key mode put in their place, and the bytes that end the
// screen (saved cursor and attributes back, the cursor at the console's
// cursor, shown). The keyboard, the end step and the signal handlers all go
// through give_back() and take_again().
//
// Only the main flow changes what is held here, and a handler runs between
// two of its steps, never beside them: sig_atomic_t stores, signal fences
// and a double buffer for the end bytes are enough for a handler never to
// see half an update.

#include <termios.h>

#include <cstddef>
#include <string_view>

namespace halvm::hand_back {

// The most end bytes there can be.
inline constexpr std::size_t kMaxEndBytes = 64;

// ---- The main flow says what there is to give back ----

// The keyboard's terminal, the settings found there, and the key mode that
// take_again() puts in their place until the console lets go.
void hold_keyboard(int fd, const termios& found, const termios& key_mode);
// Where the end bytes go; -1 for nowhere.
void set_display(int fd);
// The bytes that end the screen as it stands now; empty when nothing has to
// be ended. Longer than kMaxEndBytes is cut there.
void publish_end(std::string_view bytes);
// The bytes published before the last ones, again: they are still held,
// so nothing is copied.
void publish_previous_end();
// The end step has begun: key mode is never taken again.
void let_go();
// Nothing is held any more (the console is gone).
void forget();
// Whether give_back() has sent end bytes since the last call. For the main
// flow, with the signals whose handlers give back held.
bool take_screen_given_back();

// ---- Anyone, signal handlers included: async-signal-safe, errno kept ----

// The settings found at start, then the end bytes, in one write.
void give_back() noexcept;
// Key mode again after a give_back(), unless the console has let go.
void take_again() noexcept;

}  // namespace halvm::hand_back
