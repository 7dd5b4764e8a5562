#pragma once
// The Win32 side's part of the console (console/console.h): its display,
// keyboard and streams under the names the shared operations use, and its
// System, the console's member that only this side has. Windows runs the console control
// handler on a thread of its own: everything that draws or sets a console
// mode holds one lock, so a hand-back from that thread never lands in the
// middle of a drawing, and nothing is drawn after it.

#include <windows.h>

#include <cstddef>
#include <string_view>

#include "console/win32/console_display.h"
#include "console/win32/keyboard.h"
#include "console/win32/streams.h"

namespace halvm {

using Display = ConsoleDisplay;

// The handles the console starts on; null stands for the process's
// standard input or output.
struct ConsoleStreams {
    HANDLE in = nullptr;
    HANDLE out = nullptr;
};

inline DWORD write_stream(HANDLE h, const char* bytes, std::size_t n) { return write_handle_all(h, bytes, n); }
inline std::string_view write_error_message(DWORD err) { return device_error_message(err); }
// A screen buffer with no display to draw on is written as a file is, and
// its failures are raised as a file's are.
inline constexpr bool kScreenWriteFailuresRaised = true;

// The console's lock, held while it lives. It is re-entrant: the exception
// filter runs on the thread that faulted, which may hold it already.
class DrawingHeld {
public:
    DrawingHeld();
    ~DrawingHeld();
    DrawingHeld(const DrawingHeld&) = delete;
    DrawingHeld& operator=(const DrawingHeld&) = delete;
};

// For the console control handler, which Windows runs on a thread of its
// own, and for the last-chance exception filter: hands the started console
// back, and from then on nothing more is drawn.
void hand_back_from_other_thread() noexcept;

class Console;

// The console's Win32 part: its steps (console/console.h's ConsoleSystem),
// in console/win32/console.cpp. It holds nothing: the one thing this side
// notes, the started console that the control handler hands back, is kept
// beside the lock in console.cpp.
class System {
public:
    // The console's steps; only the console reaches them (it hands out
    // a const System). Null stands for the process's standard input or
    // output.
    ConsoleStreams standard_streams(ConsoleStreams given) const;
    bool is_display(HANDLE out) const;
    DisplayStart start_display(ConsoleDisplay& display, ConsoleStreams streams, bool out_is_display);
    // The key records need no key modes: the display is not told of them.
    void start_keyboard(Console& c, Keyboard& keyboard, ConsoleDisplay& display, ConsoleStreams streams);
    // Nothing is noted for later: the control handler hands back at once.
    void catch_up(ConsoleDisplay&, ScreenModel*) {}
    bool wait_for_input(const Keyboard& k);
    void hand_back(ConsoleDisplay& display, Keyboard& keyboard, ScreenModel* model);
    void forget(const Console& c);
};

}  // namespace halvm
