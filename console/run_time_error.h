#pragma once
// A fatal run-time error: never returned to a caller. The run-time support
// reports it and ends the program (runtime/fatal_report.h).

#include <cstdint>
#include <string_view>

namespace halvm {

struct RunTimeError {
    std::string_view message;  // one of the fixed texts below
    std::uintptr_t where;      // code address at which the error arose
};

inline constexpr std::string_view kIllegalFunctionCall = "Illegal function call";

// Raises the error, recording the caller's code address. The link decides
// how it travels: in the programs it is reported where it is raised and the
// program ends there (runtime/fatal_end.cpp); in the tests it is thrown as
// a RunTimeError, for a test to catch (runtime/fatal_thrown.cpp).
[[noreturn]] void raise_run_time_error(std::string_view message);

// Which system errors are device errors, and their messages, is each
// system's own: console/posix/sys_io.h (errno) and console/win32/streams.h
// (GetLastError).

}  // namespace halvm
