#pragma once
// One byte read from standard input or the terminal, on every system: the
// one shape the keyboards read bytes in. Each system sorts what its read
// call gave into it in one place (console/posix/sys_io.cpp,
// console/win32/streams.cpp); a redirected input's key is then made from
// it the same way on both.

#include <cstdint>
#include <string_view>

#include "console/key_bytes.h"
#include "console/key_text.h"

namespace halvm {

struct ByteRead {
    enum Status : std::uint8_t {
        byte,         // `value` was read
        none,         // no byte: the end of a redirected input; on a terminal
                      // in key mode, nothing waiting
        not_ready,    // a descriptor that does not wait has nothing yet (POSIX)
        interrupted,  // a signal came first: nothing was read (POSIX)
        failed,       // `error` says why
    };
    Status status = none;
    std::uint8_t value = 0;
    std::uint32_t error = 0;  // failed: the system's code (errno, GetLastError())
};

// Each system's: the message for a failed read's code that stands for a
// device in trouble, or an empty view when the failure is an ordinary one.
std::string_view read_error_message(std::uint32_t error);

// A redirected input's key from a read that waited for it: a byte,
// whatever its value, is a key, and an ordinary failed read counts as the
// key 0; the end of the input ends the program; a device error is raised
// as a run-time error. `sink` (null: no one) is told each byte taken.
KeyPoll redirected_key(const ByteRead& read, KeyBytesSink* sink);

}  // namespace halvm
