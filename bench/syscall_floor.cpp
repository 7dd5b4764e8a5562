// The floor for the whole-run benchmark: the pause's system calls made by
// hand, with nothing in between. Same keyboard mode, same look at the
// terminal's description, same clear, the banner's visible text, 8,000
// one-byte polls of a non-blocking keyboard, a frame of the fewest bytes on
// every tenth tick (after the first two: a backspace and the middle
// character), the end step, with the key modes halvm switches for the
// terminal around them. It sends the same bytes as halvm, so the two can
// be compared byte for byte.
//
// Only libc is used (linked with --as-needed), so the run costs what its
// system calls cost and not the start-up of a C++ runtime. The start, done
// once, reuses halvm's terminfo reader, cursor-move builder and key-mode
// table, which use libc alone; the wait itself is written out here.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>

#include "app/banner.h"
#include "console/cursor_moves.h"
#include "console/key_modes.h"
#include "console/terminal_family.h"
#include "console/terminfo.h"

namespace {

using halvm::CursorAt;
using halvm::kBanner;
using halvm::kMarkerFrames;

constexpr char kStart[] = "\x1b" "7\x1b[?25l\x1b[0;37;40m\x1b[H\x1b[2J";
constexpr char kGiveBackAttributes[] = "\x1b[0m\x1b" "8";
constexpr char kShowCursor[] = "\x1b[?25h";

// A fixed buffer: no allocation anywhere in the floor.
struct Bytes {
    char data[8192];
    std::size_t size = 0;

    void add(const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n && size < sizeof data; ++i) data[size++] = p[i];
    }
    void add(std::string_view s) { add(s.data(), s.size()); }
};

// Where the terminal's cursor is and what it may be sent, as the display
// keeps it.
struct Terminal {
    int fd = -1;
    int rows = 25;
    int cols = 80;
    int grid_rows = 25;
    int grid_cols = 80;
    bool bce = false;
    halvm::KeyModes key_modes;  // switched when the keyboard is the terminal
    halvm::CursorRules rules;
    CursorAt at;

    void move(Bytes& b, int row, int col) {
        if (at.row == row && at.col == col) return;
        char buf[halvm::kMaxMoveBytes];
        b.add(buf, halvm::cursor_move(buf, at, {row, col}, rules, nullptr));
        at = {row, col};
    }
    void put(Bytes& b, char c) {
        b.add(&c, 1);
        at = at.col < cols ? CursorAt{at.row, at.col + 1} : CursorAt{};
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

// The erase, then without bce the grid's blanks as grey spaces.
void send_clear(Terminal& t) {
    Bytes b;
    b.add(t.key_modes.on);
    b.add(kStart, sizeof kStart - 1);
    t.at = {1, 1};
    if (!t.bce)
        for (int row = 1; row <= t.grid_rows && row <= t.rows; ++row) {
            t.move(b, row, 1);
            for (int c = 1; c <= t.grid_cols && c <= t.cols; ++c) t.put(b, ' ');
        }
    send(t.fd, b);
}

// Each line from column 1 of its row, wrapped at the grid's width; only
// its visible text is sent, as it lands (the banner has single blanks
// inside its texts only). Returns the row after it.
int draw_line(Terminal& t, int row, std::string_view line) {
    Bytes b;
    const std::size_t first = line.find_first_not_of(' ');
    for (std::size_t i = first; first != std::string_view::npos && i < line.size(); ++i) {
        const int r = row + static_cast<int>(i) / t.grid_cols;
        const int c = static_cast<int>(i) % t.grid_cols + 1;
        // The clear left blanks: one is sent only to step over it, where
        // that is cheaper than moving.
        if (line[i] == ' ' && (c == t.grid_cols || i + 1 == line.size() || line[i + 1] == ' ')) continue;
        t.move(b, r, c);
        t.put(b, line[i]);
    }
    if (b.size != 0) send(t.fd, b);
    return row + (line.empty() ? 1 : static_cast<int>(line.size() + t.grid_cols - 1) / t.grid_cols);
}

void draw_banner(Terminal& t) {
    int row = 1;
    for (std::string_view line : kBanner) row = draw_line(t, row, line);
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

// The wait: the frames, one poll a tick. Returns the cursor's row and column
// at the end, as the console would have them. The frames differ in their
// middle character only, and the terminal's cursor stays beside it.
void counted_wait(Terminal& t, bool lines, int& end_row, int& end_col) {
    int frames = 0;
    for (int lap = 1; lap <= halvm::kLaps; ++lap) {
        for (int tick = 1; tick <= halvm::kTicksPerLap; ++tick) {
            end_row = halvm::kMarkerRow;
            end_col = halvm::kMarkerCol;
            if (tick % 10 == 0) {
                const std::string_view frame = kMarkerFrames[static_cast<std::size_t>((tick / 10 - 1) % 4)];
                Bytes b;
                if (lines) {
                    b.add(frame);
                    b.add("\r\n", 2);
                    send(1, b);
                } else {
                    if (frames == 0) {
                        t.move(b, halvm::kMarkerRow, halvm::kMarkerCol);
                        b.add(frame);
                    } else {
                        b.add("\b\b", frames == 1 ? 2 : 1);
                        b.add(&frame[1], 1);
                    }
                    send(t.fd, b);
                    end_row = halvm::kMarkerRow + 1;
                    end_col = 1;
                }
                ++frames;
            }
            unsigned char key = 0;
            if (::read(0, &key, 1) == 1) return;
        }
    }
}

int accepted_rows(int rows) { return rows == 43 || rows == 50 ? rows : 25; }
int accepted_cols(int cols) { return cols == 40 ? 40 : 80; }

}  // namespace

int main() {
    termios saved{};
    const bool keyboard = ::isatty(0) == 1 && ::tcgetattr(0, &saved) == 0;
    const bool lines = ::isatty(1) != 1;
    Terminal t;
    t.fd = lines ? ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC) : 1;
    winsize ws{};
    if (::ioctl(t.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row != 0 && ws.ws_col != 0) {
        t.rows = ws.ws_row;
        t.cols = ws.ws_col;
    }
    t.grid_rows = accepted_rows(t.rows);
    t.grid_cols = accepted_cols(t.cols);
    t.bce = halvm::terminal_has_bce(std::getenv("TERM"), halvm::terminfo_places_from_environment());
    if (keyboard) t.key_modes = halvm::key_modes_for(halvm::terminal_family(std::getenv("TERM")));
    termios out{};
    if (::tcgetattr(t.fd, &out) == 0) {
        const bool post = (out.c_oflag & OPOST) != 0;
        t.rules.plain_cr = !post || (out.c_oflag & (OCRNL | ONOCR)) == 0;
        t.rules.plain_lf = !post || (out.c_oflag & (ONLCR | ONLRET)) == 0;
    }
    if (keyboard) {
        const termios raw = key_mode(saved);
        ::tcsetattr(0, TCSANOW, &raw);
    }

    if (t.fd >= 0) send_clear(t);
    if (lines)
        write_lines_banner(1);
    else
        draw_banner(t);

    int row = halvm::kMarkerRow;
    int col = halvm::kMarkerCol;
    counted_wait(t, lines, row, col);

    if (t.fd >= 0) {
        Bytes end;
        char buf[halvm::kMaxMoveBytes];
        end.add(t.key_modes.off);
        end.add(kGiveBackAttributes, sizeof kGiveBackAttributes - 1);
        end.add(buf, halvm::cursor_move(buf, {}, {row, col}, {}, nullptr));
        end.add(kShowCursor, sizeof kShowCursor - 1);
        send(t.fd, end);
    }
    if (keyboard) ::tcsetattr(0, TCSANOW, &saved);
    return 0;
}
