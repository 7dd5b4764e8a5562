#include "console/run_time_error.h"

#include <cerrno>

namespace halvm {

[[gnu::noinline]] void raise_run_time_error(std::string_view message) {
    throw RunTimeError{message, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))};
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
