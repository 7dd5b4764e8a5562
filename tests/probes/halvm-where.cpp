// Preloaded into a program under test (LD_PRELOAD), it tells the test where
// the program is: each line appended to the file named by HALVM_WHERE_FILE
// is "PID EVENT FD", written just before a wait or a write begins and just
// after it has ended:
//
//   wait FD    a poll that waits for good (no time-out) for FD to be readable
//   woke FD    that poll has returned
//   write FD   a write to FD begins
//   wrote FD   it has returned
//
// A test that reads "wait" as the last line of a process knows the program
// has decided to wait for input: a key typed from then on is what that wait
// finds. Not part of halvm: a test tool only. It keeps to calls that are
// safe in a signal handler, since the programs write from theirs.

// The calls defined here are the C library's own, as its header declares
// them: never its fortified inline wrappers.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

// The C library declares poll's array as only written, so reading it here,
// as the kernel does, looks to GCC like a read of nothing set.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

using PollFn = int (*)(pollfd*, nfds_t, int);
using PpollFn = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);
using WriteFn = ssize_t (*)(int, const void*, size_t);

PollFn g_poll = nullptr;
PpollFn g_ppoll = nullptr;
WriteFn g_write = nullptr;
int g_where = -1;

// Resolved and opened once, before main: nothing of it is left for a
// signal handler to do.
__attribute__((constructor)) void start() {
    g_poll = reinterpret_cast<PollFn>(::dlsym(RTLD_NEXT, "poll"));
    g_ppoll = reinterpret_cast<PpollFn>(::dlsym(RTLD_NEXT, "ppoll"));
    g_write = reinterpret_cast<WriteFn>(::dlsym(RTLD_NEXT, "write"));
    const char* path = ::getenv("HALVM_WHERE_FILE");
    if (path != nullptr && *path != '\0')
        g_where = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
}

char* put_number(char* at, long n) {
    char digits[24];
    int len = 0;
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (len > 0) *at++ = digits[--len];
    return at;
}

// One line, in one write to a file opened for appending: lines of two
// processes never mix. errno is kept for the caller.
void tell(const char* event, int fd) {
    if (g_where < 0) return;
    const int saved = errno;
    char line[64];
    char* at = put_number(line, static_cast<long>(::syscall(SYS_getpid)));
    *at++ = ' ';
    for (const char* e = event; *e != '\0'; ++e) *at++ = *e;
    *at++ = ' ';
    at = put_number(at, fd < 0 ? 0 : fd);
    *at++ = '\n';
    ::syscall(SYS_write, g_where, line, static_cast<size_t>(at - line));
    errno = saved;
}

// The descriptor a poll without time-out waits to read, or -1.
int waits_to_read(const pollfd* fds, nfds_t n, bool for_good) {
    if (!for_good) return -1;
    for (nfds_t i = 0; i < n; ++i)
        if (fds[i].fd >= 0 && (fds[i].events & POLLIN) != 0) return fds[i].fd;
    return -1;
}

}  // namespace

extern "C" {

int poll(pollfd* fds, nfds_t n, int timeout) {
    const int fd = waits_to_read(fds, n, timeout < 0);
    if (fd >= 0) tell("wait", fd);
    const int r = g_poll(fds, n, timeout);
    if (fd >= 0) tell("woke", fd);
    return r;
}

int ppoll(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask) {
    const int fd = waits_to_read(fds, n, timeout == nullptr);
    if (fd >= 0) tell("wait", fd);
    const int r = g_ppoll(fds, n, timeout, mask);
    if (fd >= 0) tell("woke", fd);
    return r;
}

// What a fortified build calls where it cannot see the array's size.
int __poll_chk(pollfd* fds, nfds_t n, int timeout, size_t) { return poll(fds, n, timeout); }

ssize_t write(int fd, const void* buf, size_t n) {
    tell("write", fd);
    const ssize_t r = g_write(fd, buf, n);
    tell("wrote", fd);
    return r;
}

}  // extern "C"
