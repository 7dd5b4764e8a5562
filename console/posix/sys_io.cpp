#include "console/posix/sys_io.h"

#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace halvm {

namespace {

// Blocks until `fd` is ready; false when a signal came first. Errors and
// hang-ups show in the next read or write, so they are not looked at here.
bool wait_ready(int fd, short events) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, -1) >= 0 || errno != EINTR;
}

}  // namespace

int write_all(int fd, const void* buf, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(buf);
    while (n > 0) {
        const ssize_t w = sys_io().write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
        } else if (w == 0) {
            return ENOSPC;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_ready(fd, POLLOUT);
        } else {
            return errno;
        }
    }
    return 0;
}

int read_byte_blocking(int fd, unsigned char& byte) {
    for (;;) {
        const ssize_t r = sys_io().read(fd, &byte, 1);
        if (r >= 0) return static_cast<int>(r);
        if (errno == EINTR) {
            return kReadInterrupted;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!wait_ready(fd, POLLIN)) return kReadInterrupted;
        } else {
            return -errno;
        }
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
    return {};
}

}  // namespace halvm
