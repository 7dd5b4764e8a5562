#include "runtime/process.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "runtime/fatal_report.h"

namespace halvm {

std::string no87_echo_text(const char* value) {
    if (value == nullptr) return {};
    std::string_view v(value);
    const std::size_t first = v.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(v.substr(first));
}

void start_process() { ::signal(SIGPIPE, SIG_IGN); }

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

void run_program(Console& console, void (*body)(Console&)) {
    start_process();
    console.start();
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
