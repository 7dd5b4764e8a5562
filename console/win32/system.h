#pragma once
// The Win32 side's part of the console (console/console.h): its display,
// keyboard and streams under the names the shared operations use, and the
// members that only this side has. Windows runs the console control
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

// Nothing is noted for later: the control handler hands back at once.
inline bool catch_up_pending() { return false; }

// For the console control handler, which Windows runs on a thread of its
// own, and for the last-chance exception filter: hands the started console
// back, and from then on nothing more is drawn.
void hand_back_from_other_thread() noexcept;

}  // namespace halvm

// The console's members that only Win32 has.
#define HALVM_CONSOLE_SYSTEM_PUBLIC \
    /* No signal notes anything here. */ \
    void catch_up() {}

#define HALVM_CONSOLE_SYSTEM_PRIVATE
