// The Win32 side of the console (System): its steps of the start and of
// the end step, and the lock for the control handler's thread.
#include "console/console.h"

namespace halvm {

namespace {

// The control handler runs on a thread of its own. Everything that draws or
// sets a console mode holds this lock, so a hand-back from that thread
// never lands in the middle of a drawing, and nothing is drawn after it. It
// is re-entrant: the exception filter runs on the thread that faulted,
// which may hold it already.
class ConsoleLock {
public:
    ConsoleLock() { ::InitializeCriticalSection(&section_); }
    ConsoleLock(const ConsoleLock&) = delete;
    ConsoleLock& operator=(const ConsoleLock&) = delete;
    void lock() { ::EnterCriticalSection(&section_); }
    void unlock() { ::LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

ConsoleLock g_lock;
Console* g_console = nullptr;  // the started console, for hand_back_from_other_thread

HANDLE standard(HANDLE given, DWORD which) {
    if (given != nullptr) return given;
    const HANDLE h = ::GetStdHandle(which);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

bool is_console_buffer(HANDLE h) {
    DWORD mode = 0;
    return h != nullptr && ::GetConsoleMode(h, &mode) != 0;
}

}  // namespace

DrawingHeld::DrawingHeld() { g_lock.lock(); }
DrawingHeld::~DrawingHeld() { g_lock.unlock(); }

void hand_back_from_other_thread() noexcept {
    const DrawingHeld held;
    if (g_console != nullptr) g_console->hand_back();
}

void System::forget(const Console& c) {
    const DrawingHeld held;
    if (g_console == &c) g_console = nullptr;
}

ConsoleStreams System::standard_streams(ConsoleStreams given) const {
    return {standard(given.in, STD_INPUT_HANDLE), standard(given.out, STD_OUTPUT_HANDLE)};
}

// NUL is a character device like the console: only a screen buffer
// answers GetConsoleMode.
bool System::is_display(HANDLE out) const { return is_console_buffer(out); }

// Redirected, the screen is reached through the console's own buffer.
DisplayStart System::start_display(ConsoleDisplay& display, ConsoleStreams streams, bool out_is_display) {
    DisplayStart shown;
    shown.drawn = display.start(out_is_display ? streams.out : nullptr);
    if (shown.drawn) {
        shown.rows = display.window_rows();
        shown.cols = display.window_cols();
    }
    return shown;
}

void System::start_keyboard(Console& c, Keyboard& keyboard, ConsoleDisplay&, ConsoleStreams streams) {
    keyboard.start(streams.in);
    g_console = &c;
}

// The input buffer is signalled while it holds a record, a key's or not:
// the poll that follows takes what there is.
bool System::wait_for_input(const Keyboard& k) { return ::WaitForSingleObject(k.handle(), INFINITE) != WAIT_FAILED; }

void System::hand_back(ConsoleDisplay& display, Keyboard& keyboard, ScreenModel* model) {
    const DrawingHeld held;
    if (model != nullptr) display.finish(*model);
    keyboard.restore();
}

}  // namespace halvm
