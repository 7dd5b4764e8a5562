#include "console/posix/sys_io.h"

#include <poll.h>
#ifdef __APPLE__
#include <sys/select.h>
#endif
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace halvm {

namespace {

// Blocks until `fd` is ready; false when a signal came first. Errors and
// hang-ups show in the next read or write, so they are not looked at here.
bool wait_ready(int fd, short events) {
    pollfd p{fd, events, 0};
    return sys_io().poll(&p, 1, -1) >= 0 || errno != EINTR;
}

}  // namespace

#ifdef __APPLE__
// Only what the wait for a key asks: to read. A hang-up shows as readable,
// and the read that follows finds it; a descriptor select() cannot take is
// told as POLLNVAL.
int ppoll_by_pselect(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask) {
    fd_set readable;
    FD_ZERO(&readable);
    int top = -1;
    int invalid = 0;
    for (nfds_t i = 0; i < n; ++i) {
        fds[i].revents = 0;
        if (fds[i].fd < 0 || (fds[i].events & POLLIN) == 0) continue;
        if (fds[i].fd >= FD_SETSIZE) {
            fds[i].revents = POLLNVAL;
            ++invalid;
            continue;
        }
        FD_SET(fds[i].fd, &readable);
        if (fds[i].fd > top) top = fds[i].fd;
    }
    if (invalid > 0) return invalid;
    const int r = ::pselect(top + 1, &readable, nullptr, nullptr, timeout, mask);
    if (r <= 0) return r;
    int ready = 0;
    for (nfds_t i = 0; i < n; ++i) {
        if (fds[i].fd >= 0 && fds[i].fd < FD_SETSIZE && FD_ISSET(fds[i].fd, &readable)) {
            fds[i].revents = POLLIN;
            ++ready;
        }
    }
    return ready;
}
#endif

int write_all(int fd, const void* buf, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(buf);
    while (n > 0) {
        const ssize_t w = sys_io().write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
        } else if (w == 0) {
            // Returned at once, since trying again with n unchanged could loop forever.
            return ENOSPC;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // The result is dropped: ready or interrupted, the loop tries the write again, from
            // the first byte not yet taken.
            wait_ready(fd, POLLOUT);
        } else {
            return errno;
        }
    }
    return 0;
}

ByteRead sorted_failure(int err) {
    if (err == EINTR) return {ByteRead::interrupted};
    if (err == EAGAIN || err == EWOULDBLOCK) return {ByteRead::not_ready};
    return {ByteRead::failed, 0, static_cast<std::uint32_t>(err)};
}

ByteRead read_byte_blocking(int fd) {
    for (;;) {
        std::uint8_t value = 0;
        const ssize_t r = sys_io().read(fd, &value, 1);
        const ByteRead got = sorted_read(r, value);
        if (got.status != ByteRead::not_ready) return got;
        // A signal that breaks the wait is told just like one that breaks the read itself.
        if (!wait_ready(fd, POLLIN)) return {ByteRead::interrupted};
    }
}

namespace {

struct DeviceErrorRow {
    int err;
    std::string_view on_read;
    std::string_view on_write;
};

// errno values that stand for a device in trouble rather than an ordinary
// failed read or write. Anything else is not a device error.
constexpr DeviceErrorRow kDeviceErrors[] = {
    {EROFS,       "Permission denied",  "Permission denied"},
    {EACCES,      "Permission denied",  "Permission denied"},
    {EPERM,       "Permission denied",  "Permission denied"},
    {ENXIO,       "Device unavailable", "Device unavailable"},
    {ENODEV,      "Device unavailable", "Device unavailable"},
    {ENOMEDIUM,   "Disk not ready",     "Disk not ready"},
    {EMEDIUMTYPE, "Disk-media error",   "Disk-media error"},
    {ETIMEDOUT,   "Device timeout",     "Device timeout"},
    {EIO,         "Device I/O error",   "Device fault"},
};

}  // namespace

std::string_view device_error_message(int err, IoDirection direction) {
    for (const auto& row : kDeviceErrors)
        if (row.err == err) return direction == IoDirection::read ? row.on_read : row.on_write;
    // The ENOSPC that write_all() gives for a write of 0 bytes has no row, so it ends here with an
    // empty view.
    return {};
}

std::string_view read_error_message(std::uint32_t error) {
    return device_error_message(static_cast<int>(error), IoDirection::read);
}

}  // namespace halvm
