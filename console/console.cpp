#include "console/console.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/run_time_error.h"
#include "console/sys_io.h"

namespace halvm {

namespace {

// A terminal that cannot place the cursor gets plain lines.
bool terminal_can_address_cells() {
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

bool terminal_size(int fd, int& rows, int& cols) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
    rows = ws.ws_row;
    cols = ws.ws_col;
    return true;
}

// With standard input or output closed, open() hands out 0 or 1; moved up,
// the display is never mistaken for the stream that was closed.
int above_standard_streams(int fd) {
    if (fd > 2) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

// What a signal handler needs to give the terminal back. Only the main flow
// writes it, and a handler runs between two of the main flow's steps, never
// beside them: sig_atomic_t stores, signal fences and a double buffer for
// the end bytes are enough for a handler never to see half an update.
struct HandBack {
    termios found{};  // valid once key_fd is set
    termios key_mode{};
    volatile std::sig_atomic_t key_fd = -1;
    volatile std::sig_atomic_t key_held = 0;  // cleared before the console hands back
    volatile std::sig_atomic_t display_fd = -1;
    char end[2][64]{};
    volatile std::sig_atomic_t end_len[2]{};
    volatile std::sig_atomic_t end_slot = 0;
};

HandBack g_hand_back;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_continued = 0;
Console* g_console = nullptr;  // the started console, for the read hook

void catch_up_in_read() {
    if (g_console != nullptr) g_console->catch_up();
}

}  // namespace

void hand_back_from_signal() noexcept {
    const int saved_errno = errno;
    const HandBack& h = g_hand_back;
    const int key_fd = h.key_fd;
    std::atomic_signal_fence(std::memory_order_acquire);
    // The keyboard first: if the write below blocks, keys already work.
    if (key_fd >= 0) ::tcsetattr(key_fd, TCSANOW, &h.found);
    const int slot = h.end_slot;
    std::atomic_signal_fence(std::memory_order_acquire);
    const int len = h.end_len[slot];
    const int display_fd = h.display_fd;
    if (len > 0 && display_fd >= 0)
        (void)!::write(display_fd, h.end[slot], static_cast<std::size_t>(len));
    errno = saved_errno;
}

void retake_keyboard_from_signal() noexcept {
    const int saved_errno = errno;
    const HandBack& h = g_hand_back;
    const int key_fd = h.key_fd;
    std::atomic_signal_fence(std::memory_order_acquire);
    if (key_fd >= 0 && h.key_held) ::tcsetattr(key_fd, TCSANOW, &h.key_mode);
    errno = saved_errno;
}

void note_terminal_resized() noexcept { g_resized = 1; }
void note_continued() noexcept { g_continued = 1; }

Console::~Console() {
    if (g_console != this) return;
    g_console = nullptr;
    set_read_interrupted_hook(nullptr);
    g_hand_back.key_held = 0;
    g_hand_back.key_fd = -1;
    g_hand_back.display_fd = -1;
}

// The display is standard output when that is a terminal; otherwise the
// controlling terminal, else standard input's terminal, else none at all.
void Console::open_display(int out_fd) {
    if (stdout_is_display_) {
        display_fd_ = out_fd;
        return;
    }
    const int tty = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0) {
        display_fd_ = above_standard_streams(tty);
    } else if (::isatty(fds_.in) == 1) {
        display_fd_ = fds_.in;
    }
}

void Console::start(ConsoleFds fds) {
    fds_ = fds;
    const bool out_is_tty = ::isatty(fds.out) == 1;
    const bool addressable = terminal_can_address_cells();
    stdout_is_display_ = out_is_tty;
    target_ = out_is_tty && addressable ? TextTarget::display : TextTarget::lines;
    if (addressable) open_display(fds.out);

    int term_rows = 25;
    int term_cols = 80;
    if (display_fd_ >= 0 && !terminal_size(display_fd_, term_rows, term_cols)) {
        term_rows = 25;
        term_cols = 80;
    }
    model_.emplace(ScreenModel::accepted_rows(term_rows), ScreenModel::accepted_cols(term_cols));
    display_.start(display_fd_, term_rows, term_cols);
    line_.reserve(256);
    keyboard_.start(fds.in);

    HandBack& h = g_hand_back;
    h.key_held = 0;
    h.key_fd = -1;
    termios key_mode{};
    if (keyboard_.saved(h.found) && ::tcgetattr(fds.in, &key_mode) == 0) {
        h.key_mode = key_mode;
        std::atomic_signal_fence(std::memory_order_release);
        h.key_fd = fds.in;
        h.key_held = 1;
    }
    h.display_fd = display_fd_;
    g_console = this;
    set_read_interrupted_hook(catch_up_in_read);
}

void Console::publish_end(bool force) {
    HandBack& h = g_hand_back;
    const bool wanted = display_.needs_end();
    const int row = wanted ? model_->cursor_row() : 0;
    const int col = wanted ? model_->cursor_col() : 0;
    if (!force && row == published_row_ && col == published_col_) return;
    published_row_ = row;
    published_col_ = col;
    const int next = 1 - h.end_slot;
    h.end_len[next] =
        wanted ? static_cast<int>(display_.format_end(h.end[next], sizeof h.end[next], row, col)) : 0;
    std::atomic_signal_fence(std::memory_order_release);
    h.end_slot = next;
}

void Console::clear_screen() {
    model_->clear();
    display_.present(*model_);
    publish_end();
}

void Console::move_cursor(int row, int col) {
    if (!model_->move_cursor(row, col)) raise_run_time_error(kIllegalFunctionCall);
    // The cursor is hidden: placing it is carried by the next drawing, or by
    // the end step. Only a first screen operation sends anything here (the
    // hidden cursor, the colour).
    if (display_.awaits_first_operation()) display_.present(*model_);
    publish_end();
}

void Console::write_line(std::string_view text) {
    if (target_ == TextTarget::display) {
        model_->write_line(text);
        display_.present(*model_);
        publish_end();
        return;
    }
    line_.assign(text);
    line_ += "\r\n";
    const int err = write_all(fds_.out, line_.data(), line_.size());
    if (err == 0 || !stdout_redirected()) return;  // the display cannot fail
    const std::string_view device = device_error_message(err, IoDirection::write);
    if (!device.empty()) raise_run_time_error(device);
    // An ordinary failure (a full disk, a reader gone): the bytes are lost.
}

KeyText Console::poll_key() {
    // One flag test per tick; the wait is never paced.
    if (g_continued != 0 || g_resized != 0) catch_up();
    const KeyPoll k = keyboard_.poll_key();
    if (k.input_ended) end_program();
    return k.key;
}

// Each flag is cleared before its work, so a signal that comes during the
// work is noted again rather than lost.
void Console::catch_up() {
    if (!model_) return;
    if (g_continued != 0) {
        g_continued = 0;
        take_over_again();
    }
    if (g_resized != 0) {
        g_resized = 0;
        terminal_resized();
    }
}

void Console::hand_back() {
    catch_up();  // a resize just before the end still gets its repaint
    g_hand_back.key_held = 0;
    if (model_) display_.finish(*model_);
    keyboard_.restore();
    if (model_) publish_end();
}

// A stop's handler gave the terminal back by itself, without the display
// knowing: then the screen is drawn again all the same.
void Console::take_over_again() {
    keyboard_.reenter();
    if (g_hand_back.key_fd >= 0) g_hand_back.key_held = 1;
    if (!model_) return;
    if (display_.needs_end())
        display_.repaint(*model_);
    else
        display_.resume(*model_);
    publish_end(true);
}

void Console::terminal_resized() {
    int rows = 0;
    int cols = 0;
    if (display_fd_ < 0 || !terminal_size(display_fd_, rows, cols)) return;
    display_.set_terminal_size(rows, cols);
    display_.repaint(*model_);
    publish_end(true);
}

void Console::end_program() {
    hand_back();
    std::exit(0);
}

void Console::write_stdout_bytes(std::string_view bytes) {
    if (target_ != TextTarget::display) {
        write_all(fds_.out, bytes.data(), bytes.size());
        return;
    }
    for (char c : bytes) {
        if (c == '\r')
            model_->carriage_return();
        else if (c == '\n')
            model_->line_feed();
        else
            model_->put_char(c);
    }
    display_.present(*model_);
    publish_end();
}

void Console::write_raw_stdout(std::string_view bytes) {
    write_all(fds_.out, bytes.data(), bytes.size());
}

}  // namespace halvm
