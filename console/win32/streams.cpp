/*
 * Reads and writes handles through a replaceable pair of function pointers and turns error codes
 * into message texts. The write loop and the one-byte read fetch the pair from stream_io() at each
 * call, so a replacement made through that reference takes effect on the next one. Failures leave
 * as plain GetLastError() codes, and the table then tells device trouble from ordinary failures.
 */
#include "console/win32/streams.h"

#include <algorithm>
#include <cstdint>

namespace halvm {

namespace {

struct DeviceErrorRow {
    DWORD error;
    std::string_view message;
};

// The errors of the device class; each one not named here counts as
// "Device I/O error".
constexpr DeviceErrorRow kDeviceErrors[] = {
    {ERROR_WRITE_PROTECT,       "Permission denied"},
    {ERROR_SHARING_VIOLATION,   "Permission denied"},
    {ERROR_LOCK_VIOLATION,      "Permission denied"},
    {ERROR_BAD_UNIT,            "Device unavailable"},
    {ERROR_NOT_READY,           "Disk not ready"},
    {ERROR_CRC,                 "Disk-media error"},
    {ERROR_SECTOR_NOT_FOUND,    "Disk-media error"},
    {ERROR_UNRECOGNIZED_MEDIA,  "Disk-media error"},
    {ERROR_OUT_OF_PAPER,        "Out of paper"},
    {ERROR_WRITE_FAULT,         "Device fault"},
    {ERROR_GEN_FAILURE,         "Device I/O error"},
    {ERROR_BAD_COMMAND,         "Device I/O error"},
    {ERROR_BAD_LENGTH,          "Device I/O error"},
    {ERROR_SEEK,                "Device I/O error"},
    {ERROR_NOT_DOS_DISK,        "Device I/O error"},
    {ERROR_READ_FAULT,          "Device I/O error"},
    {ERROR_WRONG_DISK,          "Device I/O error"},
    {ERROR_IO_DEVICE,           "Device I/O error"},
};

}  // namespace

StreamIo& stream_io() {
    static StreamIo io{::ReadFile, ::WriteFile};
    return io;
}

DWORD write_handle_all(HANDLE h, const void* buf, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(buf);
    while (n > 0) {
        // WriteFile counts in a DWORD, so a larger size goes in pieces of at most 1 GiB: 2.5 GiB
        // as 1, 1 and 0.5 when no write is short.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
        DWORD written = 0;
        if (!stream_io().write_file(h, p, chunk, &written, nullptr)) return ::GetLastError();
        // Without this return, a call that succeeds but takes nothing would be repeated for ever.
        if (written == 0) return ERROR_HANDLE_DISK_FULL;
        p += written;
        n -= written;
    }
    return 0;
}

ByteRead read_handle_byte(HANDLE h) {
    std::uint8_t value = 0;
    DWORD got = 0;
    // ReadFile reports the end of a file as success with no bytes, so `got` tells a byte from the
    // end.
    if (stream_io().read_file(h, &value, 1, &got, nullptr)) return {got == 1 ? ByteRead::byte : ByteRead::none, value};
    const DWORD error = ::GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {ByteRead::none};
    return {ByteRead::failed, 0, static_cast<std::uint32_t>(error)};
}

std::string_view device_error_message(DWORD error) {
    for (const DeviceErrorRow& row : kDeviceErrors)
        if (row.error == error) return row.message;
    // ERROR_DISK_FULL, for one, has no row and ends here.
    return {};
}

std::string_view read_error_message(std::uint32_t error) { return device_error_message(static_cast<DWORD>(error)); }

}  // namespace halvm
