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

// Every signal held while it lives, so that no handler runs in between;
// all but TTOU and TTIN, which a write or read from the background must
// still meet. Async-signal-safe.
class HeldSignals {
public:
    HeldSignals() noexcept {
        sigset_t all;
        sigfillset(&all);
        sigdelset(&all, SIGTTOU);
        sigdelset(&all, SIGTTIN);
        ::pthread_sigmask(SIG_BLOCK, &all, &before_);
    }
    ~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t before_;
};

}  // namespace halvm
