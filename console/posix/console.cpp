// The POSIX side of the console: its start, its end step, and acting on
// what the signal handlers noted.
#include "console/console.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/posix/hand_back.h"
#include "console/run_time_error.h"
#include "console/posix/sys_io.h"
#include "console/terminal/terminfo.h"

namespace halvm {

namespace {

// A terminal that cannot place the cursor gets plain lines.
bool terminal_can_address_cells(const char* term) {
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

bool terminal_size(int fd, int& rows, int& cols) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
    rows = ws.ws_row;
    cols = ws.ws_col;
    return true;
}

// What the terminal's description and its line discipline allow the
// display: background-colour erase, and CR and LF that reach the terminal
// untranslated.
DisplayTraits display_traits(int fd, const TerminalEnvironment& env) {
    DisplayTraits t;
    t.background_erase = terminal_has_bce(env.term, env.terminfo);
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        const bool post = (tio.c_oflag & OPOST) != 0;
        t.rules.plain_cr = !post || (tio.c_oflag & (OCRNL | ONOCR)) == 0;
        t.rules.plain_lf = !post || (tio.c_oflag & (ONLCR | ONLRET)) == 0;
    }
    return t;
}

// With standard input or output closed, open() hands out 0 or 1; moved up,
// the display is never mistaken for the stream that was closed.
int above_standard_streams(int fd) {
    if (fd > 2) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

// The started console: only its end hands back.
const Console* g_started = nullptr;

}  // namespace

void note_terminal_resized() noexcept {
    detail::g_resized = 1;
    detail::g_noted = 1;
}
void note_continued() noexcept {
    detail::g_continued = 1;
    detail::g_noted = 1;
}

Console::~Console() {
    if (g_started != this) return;
    g_started = nullptr;
    hand_back::forget();
}

// The display is standard output when that is a terminal; otherwise the
// controlling terminal, else standard input's terminal, else none at all
// (-1). The display keeps it from then on.
int Console::open_display(int out_fd) const {
    if (stdout_is_display_) return out_fd;
    const int tty = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0) return above_standard_streams(tty);
    return ::isatty(streams_.in) == 1 ? streams_.in : -1;
}

void Console::start(ConsoleStreams fds) {
    streams_ = fds;
    environment_ = read_terminal_environment();
    const bool out_is_tty = ::isatty(fds.out) == 1;
    const bool addressable = terminal_can_address_cells(environment_.term);
    stdout_is_display_ = out_is_tty;
    target_ = out_is_tty && addressable ? TextTarget::display : TextTarget::lines;
    const int display_fd = addressable ? open_display(fds.out) : -1;

    // A terminal that gives no size is taken as 25 by 80.
    int term_rows = 25;
    int term_cols = 80;
    if (display_fd >= 0) terminal_size(display_fd, term_rows, term_cols);
    model_.emplace(ScreenModel::accepted_rows(term_rows), ScreenModel::accepted_cols(term_cols));
    display_.start(display_fd, term_rows, term_cols,
                   display_fd >= 0 ? display_traits(display_fd, environment_) : DisplayTraits{});
    line_.reserve(256);
    hand_back::forget();
    // The hand-back's copy, for the signal handlers that end the screen.
    hand_back::set_display(display_.fd());
    keyboard_.start(fds.in, environment_);
    // Keys read from the terminal come unambiguous where it can send them so.
    if (keyboard_.is_terminal()) display_.set_key_modes(key_modes_for(environment_.program));
    g_started = this;
}

// Each flag is cleared before its work, so a signal that comes during the
// work is noted again rather than lost. The work runs with signals held: a
// handler that gave the terminal back in the middle of it would leave the
// hand-back's notes out of step with what was drawn.
void Console::catch_up() {
    if (!model_) return;
    detail::g_noted = 0;
    if (detail::g_continued == 0 && detail::g_resized == 0) return;
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    catch_up_now();
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void Console::catch_up_now() {
    if (detail::g_continued != 0) {
        detail::g_continued = 0;
        take_over_again();
    }
    if (detail::g_resized != 0) {
        detail::g_resized = 0;
        terminal_resized();
    }
}

// The end step: the end bytes brought up to the console's cursor, then
// given back with the keyboard settings, as a signal's handler would.
void Console::hand_back() {
    catch_up();  // a resize just before the end still gets its repaint
    hand_back::let_go();
    if (model_) display_.renew_end(*model_);
    hand_back::give_back();
    if (model_) display_.handed_back();
}

// After a continue: key mode again, the screen drawn again. When a stop's
// handler gave the terminal back, what the terminal has now is saved
// again, to be given back at the end.
void Console::take_over_again() {
    hand_back::take_again();
    if (!model_) return;
    display_.retake(*model_, hand_back::take_screen_given_back());
}

void Console::terminal_resized() {
    int rows = 0;
    int cols = 0;
    if (!display_.active() || !terminal_size(display_.fd(), rows, cols)) return;
    display_.set_terminal_size(rows, cols);
    display_.repaint(*model_);
}

}  // namespace halvm
