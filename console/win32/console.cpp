// The Win32 side of the console: its start, its end step, and the lock for
// the control handler's thread.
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

Console::~Console() {
    const DrawingHeld held;
    if (g_console == this) g_console = nullptr;
}

void Console::start(ConsoleStreams streams) {
    streams_.in = standard(streams.in, STD_INPUT_HANDLE);
    streams_.out = standard(streams.out, STD_OUTPUT_HANDLE);
    const DrawingHeld held;
    // NUL is a character device like the console: only a screen buffer
    // answers GetConsoleMode.
    stdout_is_display_ = is_console_buffer(streams_.out);
    // Redirected, the screen is reached through the console's own buffer.
    const bool drawn = display_.start(stdout_is_display_ ? streams_.out : nullptr);
    // A screen buffer with no display to draw on still takes the texts.
    target_ = stdout_is_display_ && drawn ? TextTarget::display : TextTarget::lines;
    const int rows = drawn ? display_.window_rows() : 25;
    const int cols = drawn ? display_.window_cols() : 80;
    model_.emplace(ScreenModel::accepted_rows(rows), ScreenModel::accepted_cols(cols));
    line_.reserve(256);
    keyboard_.start(streams_.in);
    g_console = this;
}

void Console::hand_back() {
    const DrawingHeld held;
    if (model_) display_.finish(*model_);
    keyboard_.restore();
}

}  // namespace halvm
