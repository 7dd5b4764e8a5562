#include "console/console.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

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

}  // namespace

// The display is standard output when that is a terminal; otherwise the
// controlling terminal, else standard input's terminal, else none at all.
void Console::open_display(int out_fd) {
    if (stdout_is_display_) {
        display_fd_ = out_fd;
        return;
    }
    const int tty = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0) {
        display_fd_ = tty;
        own_display_fd_ = true;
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
}

void Console::clear_screen() {
    model_->clear();
    display_.present(*model_);
}

void Console::move_cursor(int row, int col) {
    if (!model_->move_cursor(row, col)) raise_run_time_error(kIllegalFunctionCall);
    // The cursor is hidden: placing it is carried by the next drawing, or by
    // the end step, so nothing is sent now.
}

void Console::write_line(std::string_view text) {
    if (target_ == TextTarget::display) {
        model_->write_line(text);
        display_.present(*model_);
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
    const KeyPoll k = keyboard_.poll_key();
    if (k.input_ended) end_program();
    return k.key;
}

void Console::hand_back() {
    if (model_) display_.finish(*model_);
    keyboard_.restore();
}

void Console::take_over_again() {
    keyboard_.reenter();
    if (model_) display_.resume(*model_);
}

void Console::terminal_resized() {
    int rows = 0;
    int cols = 0;
    if (display_fd_ < 0 || !terminal_size(display_fd_, rows, cols)) return;
    display_.set_terminal_size(rows, cols);
    display_.repaint(*model_);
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
}

}  // namespace halvm

namespace halvm {

void Console::write_raw_stdout(std::string_view bytes) {
    write_all(fds_.out, bytes.data(), bytes.size());
}

}  // namespace halvm
