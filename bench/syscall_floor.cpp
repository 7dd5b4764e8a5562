// The floor for the whole-run benchmark: the pause's system calls made by
// hand, with nothing in between. Same keyboard mode, same clear, the banner
// lines, 8,000 one-byte polls of a non-blocking keyboard, a frame of the
// fewest bytes on every tenth tick, the end step, with the key modes of an
// xterm around them. It sends the same bytes
// as halvm, so the two can be compared byte for byte.
//
// Only libc is used (linked with --as-needed), so the run costs what its
// system calls cost and not the start-up of a C++ runtime.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <string_view>

#include "app/banner.h"

namespace {

using halvm::kBanner;
using halvm::kMarkerFrames;

constexpr char kClear[] = "\x1b" "7\x1b[?25l\x1b[0;37;40m\x1b[H\x1b[2J";
constexpr char kGiveBackAttributes[] = "\x1b[0m\x1b" "8";
constexpr char kShowCursor[] = "\x1b[?25h";
// The key modes halvm switches for TERM=xterm*, which the benchmark sets,
// when its keyboard is the terminal.
constexpr std::string_view kKeyModesOn = "\x1b[?1036;1039s\x1b[?1036;1039h\x1b[>4;1m";
constexpr std::string_view kKeyModesOff = "\x1b[>4m\x1b[?1036;1039r";

// A small fixed buffer: no allocation anywhere in the floor.
struct Bytes {
    char data[128];
    std::size_t size = 0;

    void add(const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n && size < sizeof data; ++i) data[size++] = p[i];
    }
    void add(std::string_view s) { add(s.data(), s.size()); }
    void add_number(int n) {
        char digits[12];
        int len = 0;
        do digits[len++] = static_cast<char>('0' + n % 10);
        while ((n /= 10) > 0);
        while (len > 0) add(&digits[--len], 1);
    }
    void add_cursor(int row, int col) {
        add("\x1b[", 2);
        add_number(row);
        add(";", 1);
        add_number(col);
        add("H", 1);
    }
};

void send(int fd, const Bytes& b) {
    std::size_t done = 0;
    while (done < b.size) {
        const ssize_t w = ::write(fd, b.data + done, b.size - done);
        if (w <= 0) return;
        done += static_cast<std::size_t>(w);
    }
}

void send_text(int fd, const char* p, std::size_t n) {
    Bytes b;
    b.add(p, n);
    send(fd, b);
}

// Only the cells that differ from what the row shows: cursor, then the run.
void send_changed_run(int fd, int row, int col, std::string_view shown, std::string_view next) {
    std::size_t first = 0;
    while (first < next.size() && first < shown.size() && shown[first] == next[first]) ++first;
    if (first == next.size()) return;
    std::size_t last = next.size() - 1;
    while (last > first && last < shown.size() && shown[last] == next[last]) --last;
    Bytes b;
    b.add_cursor(row, col + static_cast<int>(first));
    b.add(next.data() + first, last - first + 1);
    send(fd, b);
}

// The key modes, the erase, then the 80x25 grid's blanks as spaces, in one
// write.
void send_clear(int fd, bool key_modes) {
    static char buf[kKeyModesOn.size() + sizeof kClear + 25 * (8 + 80)];
    std::size_t n = 0;
    if (key_modes)
        for (char c : kKeyModesOn) buf[n++] = c;
    for (std::size_t i = 0; i + 1 < sizeof kClear; ++i) buf[n++] = kClear[i];
    for (int row = 1; row <= 25; ++row) {
        Bytes cup;
        cup.add_cursor(row, 1);
        for (std::size_t i = 0; i < cup.size; ++i) buf[n++] = cup.data[i];
        for (int c = 0; c < 80; ++c) buf[n++] = ' ';
    }
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, buf + done, n - done);
        if (w <= 0) return;
        done += static_cast<std::size_t>(w);
    }
}

void draw_banner(int fd) {
    int row = 1;
    for (std::string_view line : kBanner) {
        const std::size_t first = line.find_first_not_of(' ');
        if (first != std::string_view::npos) {
            Bytes b;
            b.add_cursor(row, static_cast<int>(first) + 1);
            b.add(line.data() + first, line.size() - first);
            send(fd, b);
        }
        ++row;
    }
}

void write_lines_banner(int fd) {
    for (std::string_view line : kBanner) {
        Bytes b;
        b.add(line);
        b.add("\r\n", 2);
        send(fd, b);
    }
}

termios key_mode(termios t) {
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return t;
}

struct Display {
    int fd = -1;
    bool lines = false;  // stdout redirected: texts go there as lines
};

Display open_display() {
    if (::isatty(1) == 1) return {1, false};
    return {::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC), true};
}

// The wait: the frames, one poll a tick. Returns the cursor's row and column
// at the end, as the console would have them.
void counted_wait(const Display& d, int& end_row, int& end_col) {
    std::string_view shown = "   ";
    end_row = halvm::kMarkerRow;
    end_col = halvm::kMarkerCol;
    for (int lap = 1; lap <= halvm::kLaps; ++lap) {
        for (int tick = 1; tick <= halvm::kTicksPerLap; ++tick) {
            end_row = halvm::kMarkerRow;
            end_col = halvm::kMarkerCol;
            if (tick % 10 == 0) {
                const std::string_view frame = kMarkerFrames[static_cast<std::size_t>((tick / 10 - 1) % 4)];
                if (d.lines) {
                    Bytes b;
                    b.add(frame);
                    b.add("\r\n", 2);
                    send(1, b);
                } else {
                    send_changed_run(d.fd, halvm::kMarkerRow, halvm::kMarkerCol, shown, frame);
                    shown = frame;
                    end_row = halvm::kMarkerRow + 1;
                    end_col = 1;
                }
            }
            unsigned char key = 0;
            if (::read(0, &key, 1) == 1) return;
        }
    }
}

}  // namespace

int main() {
    termios saved{};
    const bool keyboard = ::isatty(0) == 1 && ::tcgetattr(0, &saved) == 0;
    const Display d = open_display();
    winsize ws{};
    ::ioctl(d.fd, TIOCGWINSZ, &ws);
    if (keyboard) {
        const termios raw = key_mode(saved);
        ::tcsetattr(0, TCSANOW, &raw);
    }

    if (d.fd >= 0) send_clear(d.fd, keyboard);
    if (d.lines)
        write_lines_banner(1);
    else
        draw_banner(d.fd);

    int row = 0;
    int col = 0;
    counted_wait(d, row, col);

    if (d.fd >= 0) {
        Bytes end;
        if (keyboard) end.add(kKeyModesOff);
        end.add(kGiveBackAttributes, sizeof kGiveBackAttributes - 1);
        end.add_cursor(row, col);
        end.add(kShowCursor, sizeof kShowCursor - 1);
        send(d.fd, end);
    }
    if (keyboard) ::tcsetattr(0, TCSANOW, &saved);
    return 0;
}
