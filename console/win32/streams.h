#pragma once
// Standard input and output as byte streams through ReadFile and WriteFile.
// Tests replace the two calls to drive failures that only real hardware
// gives (a write-protected disk, a printer out of paper).

#include <windows.h>

#include <cstddef>
#include <string_view>

#include "console/byte_read.h"

namespace halvm {

struct StreamIo {
    BOOL(WINAPI* read_file)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
    BOOL(WINAPI* write_file)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
};

StreamIo& stream_io();

// Writes all of `n` bytes unless an error stops it; a short write goes on
// with the rest. Returns 0, or the GetLastError() code that stopped it. A
// write that takes nothing counts as a full disk: an ordinary failure.
DWORD write_handle_all(HANDLE h, const void* buf, std::size_t n);

// One byte, waiting for it: a byte, none at the end (a pipe whose writer
// has gone is its end), or failed.
ByteRead read_handle_byte(HANDLE h);

// The message for an error code that stands for a disk or device in
// trouble, or an empty view for an ordinary failure (a full disk, a broken
// pipe, a bad handle).
std::string_view device_error_message(DWORD error);

}  // namespace halvm
