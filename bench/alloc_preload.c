/* Preloaded into a program under the benchmark: counts the heap
 * allocations it makes after its first write() to a terminal (its first
 * screen operation), and writes the count at exit to $HALVM_ALLOC_LOG. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);

static int started;
static unsigned long after_start;

void* malloc(size_t n) {
    if (started) ++after_start;
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
    if (started) ++after_start;
    return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
    if (started) ++after_start;
    return __libc_realloc(p, n);
}

ssize_t write(int fd, const void* buf, size_t n) {
    if (!started && isatty(fd)) started = 1;
    return syscall(SYS_write, fd, buf, n);
}

__attribute__((destructor)) static void report(void) {
    const char* path = getenv("HALVM_ALLOC_LOG");
    if (path == NULL || !started) return;  /* a program that never drew */
    char line[32];
    const int len = snprintf(line, sizeof line, "%lu\n", after_start);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (len > 0) (void)!syscall(SYS_write, fd, line, (size_t)len);
    close(fd);
}
