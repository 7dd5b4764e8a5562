#pragma once
// Everything waiting on a non-blocking descriptor, read until none is left:
// what a display under test has sent into its pipe since the last look.

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace halvm::test {

inline std::string read_waiting(int fd) {
    std::string s;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
}

}  // namespace halvm::test
