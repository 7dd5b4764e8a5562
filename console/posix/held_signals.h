#pragma once
// What keeps the main flow and the signal handlers out of each other's way
// where both touch the terminal: errno kept across a handler, and every
// signal held while a step that a handler must not land in runs.

#include <pthread.h>
#include <signal.h>

#include <cerrno>

namespace halvm {

// errno as it was when made, put back when gone: a signal handler must leave
// it as the code it interrupted had it.
class KeepErrno {
public:
    KeepErrno() noexcept : saved_(errno) {}
    ~KeepErrno() { errno = saved_; }
    KeepErrno(const KeepErrno&) = delete;
    KeepErrno& operator=(const KeepErrno&) = delete;

private:
    int saved_;
};

// Every signal held while it lives, so that no handler runs in between.
// By default all but TTOU and TTIN, which a write or read from the
// background must still meet; `every` holds those too, for work that a
// stop's handler must not land in either. Async-signal-safe.
class HeldSignals {
public:
    enum Which { all_but_background_stops, every };

    explicit HeldSignals(Which which = all_but_background_stops) noexcept {
        sigset_t held;
        sigfillset(&held);
        if (which == all_but_background_stops) {
            sigdelset(&held, SIGTTOU);
            sigdelset(&held, SIGTTIN);
        }
        ::pthread_sigmask(SIG_BLOCK, &held, &before_);
    }
    ~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

    // The mask as it was, for a wait that lets the signals in (ppoll).
    const sigset_t& before() const { return before_; }

private:
    sigset_t before_;
};

}  // namespace halvm
