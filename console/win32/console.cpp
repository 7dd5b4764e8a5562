#include "console/win32/console.h"

#include <cstdlib>

#include "console/run_time_error.h"
#include "console/win32/streams.h"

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

class Held {
public:
    Held() { g_lock.lock(); }
    ~Held() { g_lock.unlock(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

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

void hand_back_from_other_thread() noexcept {
    Held held;
    if (g_console != nullptr) g_console->hand_back();
}

Console::~Console() {
    Held held;
    if (g_console == this) g_console = nullptr;
}

void Console::start(ConsoleFds fds) {
    const HANDLE in = standard(fds.in, STD_INPUT_HANDLE);
    out_ = standard(fds.out, STD_OUTPUT_HANDLE);
    Held held;
    // NUL is a character device like the console: only a screen buffer
    // answers GetConsoleMode.
    stdout_is_display_ = is_console_buffer(out_);
    // Redirected, the screen is reached through the console's own buffer.
    const bool drawn = display_.start(stdout_is_display_ ? out_ : nullptr);
    // A screen buffer with no display to draw on still takes the texts.
    target_ = stdout_is_display_ && drawn ? TextTarget::display : TextTarget::lines;
    const int rows = drawn ? display_.window_rows() : 25;
    const int cols = drawn ? display_.window_cols() : 80;
    model_.emplace(ScreenModel::accepted_rows(rows), ScreenModel::accepted_cols(cols));
    line_.reserve(256);
    keyboard_.start(in);
    g_console = this;
}

void Console::present() {
    Held held;
    display_.present(*model_);
}

void Console::clear_screen() {
    model_->clear();
    present();
}

void Console::move_cursor(int row, int col) {
    if (!model_->move_cursor(row, col)) raise_run_time_error(kIllegalFunctionCall);
    // The cursor is hidden: placing it waits for the end step. Only a first
    // screen operation reaches the display here (the cursor hidden).
    if (display_.awaits_first_operation()) present();
}

void Console::write_line(std::string_view text) {
    if (target_ == TextTarget::display) {
        model_->write_line(text);
        present();
        return;
    }
    line_.assign(text);
    line_ += "\r\n";
    const DWORD err = write_handle_all(out_, line_.data(), line_.size());
    if (err == 0) return;
    const std::string_view device = device_error_message(err);
    if (!device.empty()) raise_run_time_error(device);
    // An ordinary failure (a full disk, a reader gone): the bytes are lost.
}

KeyText Console::poll_key() {
    const KeyPoll k = keyboard_.poll_key();
    if (k.input_ended) end_program();
    return k.key;
}

void Console::hand_back() {
    Held held;
    if (model_) display_.finish(*model_);
    keyboard_.restore();
}

void Console::end_program() {
    hand_back();
    std::exit(0);
}

bool Console::write_stdout(std::string_view bytes) {
    if (target_ != TextTarget::display || display_.awaits_first_operation())
        return write_handle_all(out_, bytes.data(), bytes.size()) == 0;
    model_->write_output(bytes);
    present();
    return true;  // the display cannot fail
}

}  // namespace halvm
