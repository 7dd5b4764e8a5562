#pragma once
// Every way out from outside hands the terminal back first.
//
// Every signal whose default action ends the process (TERM, HUP, INT, QUIT,
// USR1, USR2, ALRM, VTALRM, PROF, IO, XCPU, SYS, TRAP, STKFLT, PWR and the
// real-time signals): hand back, then die by the same signal so the parent
// sees it. SEGV, BUS, FPE, ILL, ABRT: the same, then the default action
// (a real fault meets the disposition found at start). TSTP: hand back and
// stop; CONT: key mode again and the screen redrawn, the wait goes on where
// it was. WINCH: the screen redrawn from the console's model. PIPE and XFSZ
// are ignored: the write that met them fails instead (EPIPE, EFBIG), and a
// failed write of redirected output is ignored like a full disk.

#include <signal.h>

namespace halvm {

// Installs the handlers. An ending or stop signal that the parent set to be
// ignored (nohup, a background job) stays ignored.
void install_signal_handlers();

// The signals whose handlers act on the console, blocked while it starts
// so that no handler sees it half set up.
sigset_t console_signals();

}  // namespace halvm
