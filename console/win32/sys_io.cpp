// The descriptor-level writer of console/sys_io.h for the tools, over the
// standard handles.
#include "console/sys_io.h"

#include <windows.h>

#include "console/win32/streams.h"

namespace halvm {

int write_all(int fd, const void* buf, std::size_t n) {
    const DWORD which = fd == 2 ? STD_ERROR_HANDLE : fd == 1 ? STD_OUTPUT_HANDLE : 0;
    if (which == 0) return ERROR_INVALID_HANDLE;
    return static_cast<int>(write_handle_all(::GetStdHandle(which), buf, n));
}

}  // namespace halvm
