/* The memory baseline: a C program that opens the terminal, reads its
 * settings and size, and ends. Peak RSS of halvm is compared with this. */
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

int main(void) {
    struct termios t;
    struct winsize ws;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (fd < 0) return 1;
    tcgetattr(fd, &t);
    ioctl(fd, TIOCGWINSZ, &ws);
    close(fd);
    return 0;
}
