#pragma once
// The report of a fatal run-time error, and the end that follows it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/run_time_error.h"

namespace halvm {

inline constexpr std::string_view kModuleName = "HALVM";
inline constexpr std::string_view kHitAnyKey = "Hit any key to return to system";

// A short text of at most N bytes, made on the stack: a report is made
// when something has already gone wrong.
template <std::size_t N>
class ShortText {
public:
    void append(std::string_view s) { size_ += s.copy(bytes_ + size_, N - size_); }
    std::string_view view() const { return {bytes_, size_}; }

private:
    char bytes_[N];
    std::size_t size_ = 0;
};

// A code address as two groups of four upper-case hex digits, "0001:2A3C",
// counted from the start of the program's image so it reads the same on
// every run of one build (addr2line takes it back to the source line).
ShortText<9> format_error_address(std::uintptr_t where);

// CR LF, message, " in module HALVM    at address XXXX:XXXX", CR LF. The
// messages are the fixed texts of the errors, all far shorter than this.
ShortText<96> format_error_report(std::string_view message, std::uintptr_t where);

// Writes the report to standard output; when neither standard input nor
// standard output is redirected, asks for a key first. Then ends the
// program as end_program does.
[[noreturn]] void report_fatal_error(Console& console, const RunTimeError& error);

}  // namespace halvm
