/*
 * Writes whole buffers and reads single bytes through one shared pair of system calls. Both loops
 * retry after EINTR, and sleep in poll() while a non-blocking descriptor is not ready.
 */
#include "console/sys_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace halvm {

SysIo& sys_io() {
    static SysIo io{::read, ::write};
    return io;
}

static void wait_ready(int fd, short events) {
    pollfd p{fd, events, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

int write_all(int fd, const void* buf, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(buf);
    while (n > 0) {
        const ssize_t w = sys_io().write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            wait_ready(fd, POLLOUT);
        } else {
            // A write that returns 0 sets no errno, so EIO ends the loop instead of retrying
            // forever.
            return w < 0 ? errno : EIO;
        }
    }
    return 0;
}

// Returns 1 with a byte, 0 at end of input, -errno on failure.
int read_byte_blocking(int fd, unsigned char& byte) {
    for (;;) {
        const ssize_t r = sys_io().read(fd, &byte, 1);
        if (r >= 0) return static_cast<int>(r);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_ready(fd, POLLIN);
            continue;
        }
        return -errno;
    }
}

}  // namespace halvm
