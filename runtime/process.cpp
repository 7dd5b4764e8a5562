#include "runtime/process.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "runtime/fatal_report.h"
#include "runtime/signals.h"

namespace halvm {

std::string no87_echo_text(const char* value) {
    if (value == nullptr) return {};
    std::string_view v(value);
    const std::size_t first = v.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(v.substr(first));
}

void start_process() { install_signal_handlers(); }

// The value comes from outside. On a terminal its control characters are
// shown as '?' so that it cannot steer the terminal; to a file or a pipe it
// goes byte for byte.
static void echo_no87(Console& console) {
    std::string text = no87_echo_text(std::getenv("NO87"));
    if (text.empty()) return;
    if (!console.stdout_redirected())
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    text += "\r\n";
    console.write_raw_stdout(text);
}

// The handlers act on what the console publishes as it starts, so their
// signals wait until it has finished.
static void start_console(Console& console, ConsoleFds fds) {
    const sigset_t held = console_signals();
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &held, &before);
    console.start(fds);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void run_program(Console& console, void (*body)(Console&), ConsoleFds fds) {
    start_process();
    start_console(console, fds);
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
