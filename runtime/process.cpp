#include "runtime/process.h"

#include <cstdint>
#include <cstdlib>

#include "console/key_charset.h"
#include "runtime/fatal_report.h"

namespace halvm {

std::string no87_echo_text(const char* value) {
    if (value == nullptr) return {};
    std::string_view v(value);
    const std::size_t first = v.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(v.substr(first));
}

std::string no87_shown_on_terminal(std::string_view text, bool utf8) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        std::size_t length = 1;
        bool control = byte < 0x20 || (byte >= 0x7F && byte <= 0x9F);
        if (utf8 && byte >= 0x80) {
            const Utf8Char c = scan_utf8({reinterpret_cast<const std::uint8_t*>(text.data()) + i, text.size() - i});
            if (c.status == Utf8Status::complete) {
                length = c.length;
                control = c.code <= 0x9F;
            }
        }
        if (control)
            shown += '?';
        else
            shown.append(text.substr(i, length));
        i += length;
    }
    return shown;
}

// The value comes from outside: on a terminal it is made harmless, to a
// file or a pipe it goes byte for byte.
static void echo_no87(Console& console) {
    std::string text = no87_echo_text(std::getenv("NO87"));
    if (text.empty()) return;
    if (!console.stdout_redirected()) text = no87_shown_on_display(console, text);
    text += "\r\n";
    console.write_stdout(text);
}

void run_program(Console& console, void (*body)(Console&), ConsoleStreams fds) {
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
