#pragma once
// The system calls through which the console reads and writes its file
// descriptors. Tests replace them to drive failures that real hardware
// would be needed for (a drive not ready, a medium gone).

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace halvm {

struct SysIo {
    ssize_t (*read)(int fd, void* buf, std::size_t n);
    ssize_t (*write)(int fd, const void* buf, std::size_t n);
};

// Inline: the key poll calls read() through it on every tick.
inline SysIo g_sys_io{::read, ::write};
inline SysIo& sys_io() { return g_sys_io; }

// Writes all of `n` bytes unless a real error stops it: retries EINTR,
// continues a short write, waits in poll() on EAGAIN (a descriptor left
// non-blocking by the parent). Returns 0, or the errno that stopped it.
// A write that takes nothing counts as ENOSPC: an ordinary failure, not a
// device fault.
int write_all(int fd, const void* buf, std::size_t n);

// What read_byte_blocking gives when a signal came before a byte: nothing
// was read, and the caller, once it has caught up on a resize or a stop
// (a redirected read may wait a long time), reads again.
inline constexpr int kReadInterrupted = -EINTR;

// Reads one byte, blocking: waits on EAGAIN. Returns 1 for a byte, 0 at end
// of input, kReadInterrupted, or -errno.
int read_byte_blocking(int fd, unsigned char& byte);

enum class IoDirection { read, write };

// The message for an errno that counts as a critical device error, or an
// empty view when the failure is an ordinary one.
std::string_view device_error_message(int err, IoDirection direction);

}  // namespace halvm
