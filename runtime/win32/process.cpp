#include "runtime/process.h"

#include <windows.h>

#include <csignal>
#include <cstdlib>

#include "runtime/fatal_report.h"

namespace halvm {

namespace {

// Ctrl+C is a key record while the keyboard is held, and Ctrl+Break a
// record the poll drops; as events (another program's, or a console that
// sends them all the same) they never end the pause. Closing the console,
// logging off and shutting down end it, with the console handed back first.
BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return TRUE;
    default: hand_back_from_other_thread(); return FALSE;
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

std::string no87_echo_text(const char* value) {
    if (value == nullptr) return {};
    std::string_view v(value);
    const std::size_t first = v.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(v.substr(first));
}

void start_process() {
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
    ::SetUnhandledExceptionFilter(on_unhandled_exception);
    std::signal(SIGABRT, on_abort);
}

// The value comes from outside. On the console its control characters are
// shown as '?' so that it cannot move the cursor or ring; to a file or a
// pipe it goes byte for byte.
static void echo_no87(Console& console) {
    std::string text = no87_echo_text(std::getenv("NO87"));
    if (text.empty()) return;
    if (!console.stdout_redirected())
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    text += "\r\n";
    console.write_raw_stdout(text);
}

void run_program(Console& console, void (*body)(Console&), ConsoleFds fds) {
    start_process();
    console.start(fds);
    try {
        echo_no87(console);
        body(console);
    } catch (const RunTimeError& error) {
        try {
            report_fatal_error(console, error);
        } catch (const RunTimeError&) {
            // The report itself met a device error: nowhere left to say it.
        }
    }
    console.end_program();
}

}  // namespace halvm
