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

enum class IoDirection { read, write };

// The message for an errno that counts as a critical device error, or an
// empty view when the failure is an ordinary one.
std::string_view device_error_message(int err, IoDirection direction);

}  // namespace halvm
