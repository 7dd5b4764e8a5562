// The POSIX side of the console (System): its steps of the start and of
// the end step, and acting on what the signal handlers noted.
#include "console/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/posix/hand_back.h"
#include "console/posix/held_signals.h"
#include "console/run_time_error.h"
#include "console/posix/sys_io.h"
#include "console/posix/terminfo_files.h"
#include "console/terminal/key_forms.h"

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
// display: background-colour erase, a CR that reaches the terminal
// untranslated, and the take-over's rows for this terminal.
DisplayTraits display_traits(int fd, const TerminalEnvironment& env, const TerminfoFacts& entry) {
    DisplayTraits t;
    t.background_erase = entry.bce;
    t.take_over = TakeOver(env.family, env.program);
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        const bool post = (tio.c_oflag & OPOST) != 0;
        t.rules.plain_cr = !post || (tio.c_oflag & (OCRNL | ONOCR)) == 0;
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

// Each flag before the one the console's poll tests: the catch-up that
// the poll begins finds it.
void note_terminal_resized() noexcept {
    detail::g_resized = 1;
    detail::g_noted = 1;
}
void note_continued() noexcept {
    detail::g_continued = 1;
    detail::g_noted = 1;
}

void System::forget(const Console& c) {
    if (g_started != &c) return;
    g_started = nullptr;
    hand_back::forget();
}

bool System::is_display(int out_fd) const { return ::isatty(out_fd) == 1; }

namespace {

// The display is standard output when that is a terminal; otherwise the
// controlling terminal, else standard input's terminal, else none at all
// (-1). The display keeps it from then on.
int open_display(ConsoleStreams streams, bool out_is_display) {
    if (out_is_display) return streams.out;
    const int tty = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0) return above_standard_streams(tty);
    return ::isatty(streams.in) == 1 ? streams.in : -1;
}

}  // namespace

// The environment first, and the terminal's terminfo entry, read once: the
// display and the keyboard both follow them. A terminal that cannot place
// the cursor draws nothing, and one that gives no size is taken as 25 by 80.
DisplayStart System::start_display(TerminalDisplay& display, ConsoleStreams streams, bool out_is_display) {
    environment_ = read_terminal_environment();
    const TerminfoFacts entry = terminal_entry(environment_.term, environment_.terminfo);
    key_strings_ = entry.keys;
    add_program_key_strings(key_strings_, environment_.program);
    DisplayStart shown;
    shown.drawn = terminal_can_address_cells(environment_.term);
    const int fd = shown.drawn ? open_display(streams, out_is_display) : -1;
    if (fd >= 0) terminal_size(fd, shown.rows, shown.cols);
    display.start(fd, shown.rows, shown.cols, fd >= 0 ? display_traits(fd, environment_, entry) : DisplayTraits{});
    hand_back::forget();
    // The hand-back's copy, for the signal handlers that end the screen.
    hand_back::set_display(display.fd());
    return shown;
}

void System::start_keyboard(const Console& c, Keyboard& keyboard, TerminalDisplay& display, ConsoleStreams streams) {
    keyboard.start(streams.in, environment_, key_strings_);
    // Keys read from the terminal come unambiguous where it can send them so.
    if (keyboard.is_terminal()) display.set_key_modes(key_modes_for(environment_.program));
    g_started = &c;
}

// What was noted before the console started is acted on once it has. Each
// flag is cleared before its work, so a signal that comes during the work
// is noted again rather than lost. The work runs with signals held: a
// handler that gave the terminal back in the middle of it would leave the
// hand-back's notes out of step with what was drawn.
void System::catch_up_noted(TerminalDisplay& display, ScreenModel* model) {
    if (model == nullptr) return;
    detail::g_noted = 0;
    const HeldSignals held{HeldSignals::every};
    catch_up_now(display, *model);
}

// Every signal is held from before the test of what was noted until the
// sleep, which lets them in: one that comes in between ends the sleep at
// once instead of waiting there for a key. False when the keyboard is
// gone: the wait follows a poll that found nothing, so what a terminal hung
// up on is lost with it.
bool System::wait_for_input(const Keyboard& k) {
    const HeldSignals held{HeldSignals::every};
    pollfd p{k.fd(), POLLIN, 0};
    const int r = detail::g_noted != 0 ? 0 : sys_io().ppoll(&p, 1, nullptr, &held.before());
    if (r < 0) return errno == EINTR;
    // A hang-up may come with POLLIN, and reads then find nothing for good.
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

void System::catch_up_now(TerminalDisplay& display, ScreenModel& model) {
    if (detail::g_continued != 0) {
        detail::g_continued = 0;
        take_over_again(display, model);
    }
    if (detail::g_resized != 0) {
        detail::g_resized = 0;
        terminal_resized(display, model);
    }
}

// The end step: the end bytes brought up to the console's cursor, then
// given back with the keyboard settings, as a signal's handler would.
void System::hand_back(TerminalDisplay& display, Keyboard&, ScreenModel* model) {
    catch_up(display, model);  // a resize just before the end still gets its repaint
    hand_back::let_go();
    if (model != nullptr) display.renew_end(*model);
    hand_back::give_back();
    if (model != nullptr) display.handed_back();
}

// After a continue: key mode again, the screen drawn again. When a stop's
// handler gave the terminal back, what the terminal has now is saved
// again, to be given back at the end.
void System::take_over_again(TerminalDisplay& display, ScreenModel& model) {
    hand_back::take_again();
    display.retake(model, hand_back::take_screen_given_back());
}

void System::terminal_resized(TerminalDisplay& display, ScreenModel& model) {
    int rows = 0;
    int cols = 0;
    if (!display.active() || !terminal_size(display.fd(), rows, cols)) return;
    display.set_terminal_size(rows, cols);
    display.repaint(model);
}

}  // namespace halvm
