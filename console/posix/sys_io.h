#pragma once
// The system calls through which the console reads and writes its file
// descriptors. Tests replace them to drive failures that real hardware
// would be needed for (a drive not ready, a medium gone).

#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/byte_read.h"

namespace halvm {

struct SysIo {
    ssize_t (*read)(int fd, void* buf, std::size_t n);
    ssize_t (*write)(int fd, const void* buf, std::size_t n);
    // The waits for a descriptor to be ready, so that a test sees one begin.
    int (*poll)(pollfd* fds, nfds_t n, int timeout);
};

// Inline: the key poll calls read() through it on every tick.
inline SysIo g_sys_io{::read, ::write, ::poll};
inline SysIo& sys_io() { return g_sys_io; }

// Writes all of `n` bytes unless a real error stops it: retries EINTR,
// continues a short write, waits in poll() on EAGAIN (a descriptor left
// non-blocking by the parent). Returns 0, or the errno that stopped it.
// A write that takes nothing counts as ENOSPC: an ordinary failure, not a
// device fault.
int write_all(int fd, const void* buf, std::size_t n);

// What a read of one byte into `value` gave (`r`, and errno when it is
// negative): the one place a read's result is sorted.
ByteRead sorted_read(ssize_t r, std::uint8_t value);

// One byte if one is waiting; a signal in this read, which never waits, is
// only read again.
ByteRead read_byte_now(int fd);

// One byte, waiting for it: waits on not_ready too (a descriptor left
// non-blocking by the parent). A signal before a byte is told as
// interrupted, so that the caller, once it has caught up on a resize or a
// stop (a redirected read may wait a long time), reads again.
ByteRead read_byte_blocking(int fd);

enum class IoDirection { read, write };

// The message for an errno that counts as a critical device error, or an
// empty view when the failure is an ordinary one.
std::string_view device_error_message(int err, IoDirection direction);

}  // namespace halvm
