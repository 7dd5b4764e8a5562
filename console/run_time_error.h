#pragma once
// A fatal run-time error: never returned to a caller. It unwinds to the
// process's start-up code, which reports it and ends the program.

#include <cstdint>
#include <string_view>

namespace halvm {

struct RunTimeError {
    std::string_view message;  // one of the fixed texts below
    std::uintptr_t where;      // code address at which the error arose
};

inline constexpr std::string_view kIllegalFunctionCall = "Illegal function call";

// Throws RunTimeError, recording the caller's code address.
[[noreturn]] void raise_run_time_error(std::string_view message);

// Which system errors are device errors, and their messages, is each
// system's own: console/posix/sys_io.h (errno) and console/win32/streams.h
// (GetLastError).

}  // namespace halvm
