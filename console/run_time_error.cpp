/*
 * Throws RunTimeError; noinline keeps the recorded return address inside the immediate caller.
 */
#include "console/run_time_error.h"

namespace halvm {

[[gnu::noinline]] void raise_run_time_error(std::string_view message) {
    throw RunTimeError{message, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))};
}

}  // namespace halvm
