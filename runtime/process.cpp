#include "runtime/process.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "console/key_charset.h"

namespace halvm {

std::string_view no87_echo_text(const char* value) {
    if (value == nullptr) return {};
    const std::size_t first = std::string_view(value).find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return value + first;
}

std::size_t no87_shown_on_terminal(std::string_view text, bool utf8, char* out) {
    std::size_t n = 0;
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
        if (control) {
            out[n++] = '?';
        } else {
            std::memcpy(out + n, text.data() + i, length);
            n += length;
        }
        i += length;
    }
    return n;
}

// The value comes from outside: on a terminal it is made harmless, to a
// file or a pipe it goes byte for byte.
static void echo_no87(Console& console) {
    const std::string_view text = no87_echo_text(std::getenv("NO87"));
    if (text.empty()) return;
    const std::unique_ptr<char[]> line(new char[text.size() + 2]);
    std::size_t n = console.stdout_redirected() ? text.copy(line.get(), text.size())
                                                : no87_shown_on_display(console, text, line.get());
    line[n++] = '\r';
    line[n++] = '\n';
    console.write_stdout({line.get(), n});
}

// The echo is the run's first output: an error in it is reported as one
// in the body is, and the body does not run.
void run_program(Console& console, void (*body)(Console&), ConsoleStreams fds) {
    start_process();
    start_console(console, fds);
    run_reporting_errors(console, echo_no87);
    run_reporting_errors(console, body);
    console.end_program();
}

}  // namespace halvm
