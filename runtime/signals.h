#pragma once
// Every way out from outside hands the terminal back first.
//
// SIGTERM, SIGHUP, SIGINT, SIGQUIT: hand back, then die by the same signal
// so the parent sees it. SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT: the same,
// then the default action. SIGTSTP: hand back and stop; SIGCONT: key mode
// again and the screen redrawn, the wait goes on where it was. SIGWINCH:
// the screen redrawn from the console's model.

#include <signal.h>

namespace halvm {

// Installs the handlers. A stop, ending or hang-up signal that the parent
// set to be ignored (nohup, a background job) stays ignored.
void install_signal_handlers();

// The signals whose handlers act on the console, blocked while it starts
// so that no handler sees it half set up.
sigset_t console_signals();

}  // namespace halvm
