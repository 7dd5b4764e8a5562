// What starting the process and the console takes on POSIX.
#include <signal.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

#include "runtime/process.h"
#include "runtime/posix/signals.h"

#ifndef __APPLE__
extern "C" char __executable_start;  // the ELF linkers' mark for the image's first byte
#endif

namespace halvm {

void start_process() { install_signal_handlers(); }

// The handlers act on what the console publishes as it starts, so their
// signals wait until it has finished.
void start_console(Console& console, ConsoleStreams fds) {
    const sigset_t held = console_signals();
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &held, &before);
    console.start(fds);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

std::size_t no87_shown_on_display(const Console& console, std::string_view text, char* out) {
    return no87_shown_on_terminal(text, console.system().environment().utf8, out);
}

#ifdef __APPLE__
// Mach-O has no such mark: the main image's header is its first byte.
std::uintptr_t image_start() { return reinterpret_cast<std::uintptr_t>(_dyld_get_image_header(0)); }
#else
std::uintptr_t image_start() { return reinterpret_cast<std::uintptr_t>(&__executable_start); }
#endif

void short_pause() {
    timespec t{0, 250'000'000};
    while (::nanosleep(&t, &t) != 0) {
    }
}

}  // namespace halvm
