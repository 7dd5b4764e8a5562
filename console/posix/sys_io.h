#pragma once
// The system calls through which the console reads and writes its file
// descriptors. Tests replace them to drive failures that real hardware
// would be needed for (a drive not ready, a medium gone).

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/byte_read.h"

namespace halvm {

// ppoll(), or where the system has none (macOS, whose poll() takes no
// terminal either) the same wait made by pselect(): readable, a hang-up, or
// a signal let in by `mask`, with no time-out.
#ifdef __APPLE__
int ppoll_by_pselect(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask);
inline constexpr auto kPpoll = ppoll_by_pselect;
#else
inline constexpr auto kPpoll = ::ppoll;
#endif

struct SysIo {
    ssize_t (*read)(int fd, void* buf, std::size_t n);
    ssize_t (*write)(int fd, const void* buf, std::size_t n);
    // The waits for a descriptor to be ready, so that a test sees one begin.
    int (*poll)(pollfd* fds, nfds_t n, int timeout);
    // The wait for a key, which lets in the signals held around it.
    int (*ppoll)(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask);
};

// Inline: the key poll calls read() through it on every tick.
inline SysIo g_sys_io{::read, ::write, ::poll, kPpoll};
inline SysIo& sys_io() { return g_sys_io; }

// Writes all of `n` bytes unless a real error stops it: retries EINTR,
// continues a short write, waits in poll() on EAGAIN (a descriptor left
// non-blocking by the parent). Returns 0, or the errno that stopped it.
// A write that takes nothing counts as ENOSPC: an ordinary failure, not a
// device fault.
int write_all(int fd, const void* buf, std::size_t n);

// A read that failed, sorted by errno.
ByteRead sorted_failure(int err);

// What a read of one byte into `value` gave (`r`, and errno when it is
// negative): the one place a read's result is sorted. Inline, with
// read_byte_now, for the key poll's read on every tick, where nothing read
// is the common case: it is told first, and `value` is looked at only
// when the read gave it.
inline ByteRead sorted_read(ssize_t r, const std::uint8_t& value) {
    if (r == 0) return {ByteRead::none};
    if (r > 0) return {ByteRead::byte, value};
    return sorted_failure(errno);
}

// One byte if one is waiting; a signal in this read, which never waits, is
// only read again.
inline ByteRead read_byte_now(int fd) {
    for (;;) {
        std::uint8_t value;  // read only when the read gave it
        const ssize_t r = sys_io().read(fd, &value, 1);
        const ByteRead got = sorted_read(r, value);
        if (got.status != ByteRead::interrupted) return got;
    }
}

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
