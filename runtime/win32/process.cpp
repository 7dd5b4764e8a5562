// What starting the process and the console takes on Win32.
#include "runtime/process.h"

#include <windows.h>

#include <csignal>

extern "C" IMAGE_DOS_HEADER __ImageBase;  // the image's first byte

namespace halvm {

namespace {

// The status Windows gives a program that a console event ended.
constexpr UINT kEndedByConsoleEvent = 0xC000013A;

// Ctrl+C is a key record while the keyboard is held, and Ctrl+Break a
// record the poll drops; as events (another program's, or a console that
// sends them all the same) they never end the pause. Closing the console,
// logging off and shutting down end it, with the console handed back
// first. It ends here and at once: an ordinary exit would run the
// destructors on this thread while the main thread, stopped anywhere, may
// hold the console's lock.
BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return TRUE;
    default:
        hand_back_from_other_thread();
        ::TerminateProcess(::GetCurrentProcess(), kEndedByConsoleEvent);
        return TRUE;
    }
}

// A crash: the console back as found, then Windows's own handling.
LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS*) {
    hand_back_from_other_thread();
    return EXCEPTION_CONTINUE_SEARCH;
}

// abort(), from std::terminate among others: the same, then the abort.
void on_abort(int sig) {
    hand_back_from_other_thread();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

void start_process() {
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
    ::SetUnhandledExceptionFilter(on_unhandled_exception);
    std::signal(SIGABRT, on_abort);
}

// The control handler acts on the console under its lock: nothing to hold.
void start_console(Console& console, ConsoleStreams fds) { console.start(fds); }

// The console shows its code page's characters: only C0 and DEL steer it,
// and in UTF-8 the C1 characters as well.
std::size_t no87_shown_on_display(const Console&, std::string_view text, char* out) {
    if (::GetConsoleOutputCP() == CP_UTF8) return no87_shown_on_terminal(text, true, out);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        out[i] = static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
    }
    return text.size();
}

std::uintptr_t image_start() { return reinterpret_cast<std::uintptr_t>(&__ImageBase); }

void short_pause() { ::Sleep(250); }

}  // namespace halvm
