#include "runtime/posix/signals.h"

#include "console/console.h"
#include "console/posix/hand_back.h"

namespace halvm {

// The handlers of the ending and crash signals do only what is
// async-signal-safe: tcsetattr, a write of bytes the console prepared in
// advance, then the signal's own action. A stop is handled the same way, in
// its handler, so it works wherever the program is blocked (a redirected
// read, a full pipe); a stop that lands between two pieces of a drawing is
// mended by the redraw that follows. What comes after a continue or a
// resize (a redrawn screen) allocates and draws from the model, so its
// handler only notes it and the console acts at its next poll.

namespace {

// Those whose default action ends the process, the crash signals and
// KILL aside; the real-time ones are added at run time. SIGTRAP and SIGSYS
// come from a breakpoint or a refused system call too: run again, that
// instruction would not fault again, so they die by their signal at once.
// The ones after the POSIX set are not on every system: SIGIO (SIGPOLL on
// Linux is the same number), SIGSTKFLT and SIGPWR are Linux's, SIGEMT the
// BSDs' and macOS's, where it ends the process too.
constexpr int kEndingSignals[] = {
    SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS, SIGTRAP,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

template <typename F>
void for_each_ending_signal(F f) {
    for (int sig : kEndingSignals) f(sig);
    // macOS has no real-time signals.
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
#endif
}

// Dispositions found at start, to hand a real fault on to (a sanitizer's
// report, or the default action).
struct sigaction g_crash_previous[NSIG];

// console_signals() and the crash signals, worked out once before the
// handlers are installed: every handler holds them all, so that no handler
// runs inside another and two give-backs never interleave. A real fault in
// a handler meets the default action.
sigset_t g_held_in_handlers;

// The one way an action is made here: `handler`, with `held` blocked while
// it runs.
struct sigaction action_of(void (*handler)(int), const sigset_t& held) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_mask = held;
    return sa;
}

void set_handler(int sig, void (*handler)(int)) {
    const struct sigaction sa = action_of(handler, g_held_in_handlers);
    ::sigaction(sig, &sa, nullptr);
}

// SIG_DFL or SIG_IGN: no handler of ours runs, so nothing is held.
void set_disposition(int sig, void (*disposition)(int)) {
    sigset_t none;
    sigemptyset(&none);
    const struct sigaction sa = action_of(disposition, none);
    ::sigaction(sig, &sa, nullptr);
}

void set_default(int sig) { set_disposition(sig, SIG_DFL); }

// The signal is blocked while its handler runs: raised, it waits, and
// unblocking it delivers it with the default action at once.
void take_default_action(int sig) {
    set_default(sig);
    ::raise(sig);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

void on_ending(int sig) {
    hand_back::give_back();
    take_default_action(sig);
}

void on_crash(int sig, siginfo_t* info, void*) {
    hand_back::give_back();
    if (info != nullptr && info->si_code > 0) {
        // A real fault: put back what was there and return; the faulting
        // instruction runs again and meets it.
        ::sigaction(sig, &g_crash_previous[sig], nullptr);
        return;
    }
    take_default_action(sig);
}

void on_stop(int sig) {
    const KeepErrno keep;
    hand_back::give_back();
    take_default_action(sig);  // stopped here until SIGCONT
    // Going on: after a continue, or at once where the kernel drops the
    // stop (an orphaned process group). Either way the keyboard is taken
    // again here and the screen redrawn at the next poll.
    set_handler(sig, on_stop);
    hand_back::take_again();
    note_continued();
}

void on_continue(int) {
    hand_back::take_again();
    note_continued();
}

void on_resize(int) { note_terminal_resized(); }

// One call where the parent left the signal alone, a second to put its
// SIG_IGN back where it ignored it (the signals are held meanwhile, and one
// that came is discarded by that SIG_IGN, as it would have been).
void set_handler_unless_ignored(int sig, void (*handler)(int)) {
    const struct sigaction sa = action_of(handler, g_held_in_handlers);
    struct sigaction found {};
    if (::sigaction(sig, &sa, &found) == 0 && found.sa_handler == SIG_IGN) ::sigaction(sig, &found, nullptr);
}

}  // namespace

sigset_t console_signals() {
    sigset_t set;
    sigemptyset(&set);
    for_each_ending_signal([&set](int sig) { sigaddset(&set, sig); });
    for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&set, sig);
    return set;
}

void install_signal_handlers() {
    // A write past the file-size limit or to a reader gone fails instead.
    set_disposition(SIGPIPE, SIG_IGN);
    set_disposition(SIGXFSZ, SIG_IGN);
    g_held_in_handlers = console_signals();
    for (int sig : kCrashSignals) sigaddset(&g_held_in_handlers, sig);
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &g_held_in_handlers, &before);
    for_each_ending_signal([](int sig) { set_handler_unless_ignored(sig, on_ending); });
    set_handler_unless_ignored(SIGTSTP, on_stop);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    set_handler(SIGCONT, on_continue);
    set_handler(SIGWINCH, on_resize);
    for (int sig : kCrashSignals) {
        struct sigaction sa = action_of(SIG_DFL, g_held_in_handlers);
        sa.sa_sigaction = on_crash;  // with SA_SIGINFO it takes sa_handler's place
        sa.sa_flags = SA_SIGINFO;
        ::sigaction(sig, &sa, &g_crash_previous[sig]);
    }
}

}  // namespace halvm
