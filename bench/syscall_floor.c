/* The floor for the whole-run benchmark: the pause's system calls made by
 * hand, with nothing in between. Same keyboard mode, same look at the
 * terminal's description, same clear, the banner's visible text, 8,000
 * one-byte polls of a non-blocking keyboard, a frame of the fewest bytes on
 * every tenth tick (after the first two: a backspace and the middle
 * character), the end step, with the key modes halvm switches for the
 * terminal around them. It sends the same bytes as halvm, so the two can
 * be compared byte for byte; the benchmark checks that they are.
 *
 * Plain C and libc alone, with no code of halvm's: its own look-up of
 * `bce`, its own cursor moves and key modes, its own copy of the texts. So
 * the run costs what its system calls cost, and halvm is measured against
 * the work itself rather than against a part of itself. */
#define _XOPEN_SOURCE 700 /* strnlen, ONLRET, OCRNL, ONOCR */

#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

/* ---- What the pause shows ---- */

static const char *const banner[] = {
    "Press any key to abort...",
    "",
    "30 Second Halvermot Utility Running",
    "",
    "",
    "                             Brought to you by....",
    "",
    "                               Quorvanthile BBS",
    "",
    "                                   22 Nodes!",
    "",
    "                                950 Conferences",
    "",
    "                           (555) 014-2400 2400 Baud",
    "                           (555) 014-9600 9600 Baud",
};
enum { BANNER_LINES = sizeof banner / sizeof banner[0] };

static const char marker_frames[4][4] = {"[|]", "[/]", "[-]", "[\\]"};

enum { MARKER_ROW = 3, MARKER_COL = 37, LAPS = 100, TICKS_PER_LAP = 80 };

static const char start_bytes[] = "\x1b" "7\x1b(B\x0f\x1b[4l\x1b[?6;69l\x1b[?25l\x1b[0;37;40m\x1b[H\x1b[2J";
static const char give_back_attributes[] = "\x1b[0m\x1b" "8";
static const char show_cursor[] = "\x1b[?25h";

/* ---- Output, from a fixed buffer: no allocation anywhere ---- */

/* Only its size is set before use: zeroing 8 KiB for each frame of two
 * bytes would cost more than the frame. */

struct bytes {
    char data[8192];
    size_t size;
};

/* Byte by byte: most of what is added is one or two bytes, for which a
 * call to memcpy would cost more than the copy. */
static void add(struct bytes *b, const char *p, size_t n) {
    for (size_t i = 0; i < n && b->size < sizeof b->data; ++i) b->data[b->size++] = p[i];
}

static void add_str(struct bytes *b, const char *s) { add(b, s, strlen(s)); }

static void send_bytes(int fd, const struct bytes *b) {
    size_t done = 0;
    while (done < b->size) {
        const ssize_t w = write(fd, b->data + done, b->size - done);
        if (w <= 0) return;
        done += (size_t)w;
    }
}

/* ---- Whether the terminal erases in the background colour ----
 * Its compiled terminfo entry, found where curses looks; only the header
 * and the booleans are read. */

enum { TERMINFO_HEADER = 12, BCE_INDEX = 28, TERMINFO_READ = 4096, TERM_NAME_MAX = 128 };

static const char *const system_terminfo_dirs[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

static int short_at(const uint8_t *p) { return (int16_t)(p[0] | (p[1] << 8)); }

static int entry_has_bce(const uint8_t *data, size_t size) {
    if (size < TERMINFO_HEADER) return 0;
    const int magic = short_at(data);
    if (magic != 0432 && magic != 01036) return 0;
    const int names = short_at(data + 2);
    const int booleans = short_at(data + 4);
    if (names < 0 || booleans <= BCE_INDEX) return 0;
    const size_t at = TERMINFO_HEADER + (size_t)names + BCE_INDEX;
    return at < size && data[at] == 1;
}

/* 1 or 0 as the entry under `dir` (its first n bytes) says; -1 without one. */
static int bce_in(const char *dir, size_t n, const char *term) {
    char path[1024];
    const size_t term_len = strlen(term);
    if (n == 0 || n + 3 + term_len + 1 > sizeof path) return -1;
    memcpy(path, dir, n);
    path[n] = '/';
    path[n + 1] = term[0];
    path[n + 2] = '/';
    memcpy(path + n + 3, term, term_len + 1);
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    uint8_t buf[TERMINFO_READ];
    const ssize_t got = read(fd, buf, sizeof buf);
    close(fd);
    return got < 0 ? -1 : entry_has_bce(buf, (size_t)got);
}

static int bce_in_dir(const char *dir, const char *term) {
    return dir != NULL ? bce_in(dir, strlen(dir), term) : -1;
}

static int bce_in_system(const char *term) {
    for (size_t i = 0; i < sizeof system_terminfo_dirs / sizeof system_terminfo_dirs[0]; ++i) {
        const int r = bce_in_dir(system_terminfo_dirs[i], term);
        if (r >= 0) return r;
    }
    return -1;
}

/* $TERMINFO_DIRS: ':'-separated, an empty element for the system's. */
static int bce_in_list(const char *list, const char *term) {
    if (list == NULL || *list == '\0') return -1;
    for (const char *p = list;;) {
        const char *colon = strchr(p, ':');
        const size_t n = colon != NULL ? (size_t)(colon - p) : strlen(p);
        const int r = n == 0 ? bce_in_system(term) : bce_in(p, n, term);
        if (r >= 0 || colon == NULL) return r;
        p = colon + 1;
    }
}

/* A name that cannot lead the look-up out of the directories. */
static int safe_name(const char *term) {
    if (term == NULL || *term == '\0' || strcmp(term, ".") == 0 || strcmp(term, "..") == 0) return 0;
    const size_t n = strnlen(term, TERM_NAME_MAX + 1);
    return n <= TERM_NAME_MAX && memchr(term, '/', n) == NULL;
}

static int terminal_has_bce(const char *term) {
    if (!safe_name(term)) return 0;
    int r = bce_in_dir(getenv("TERMINFO"), term);
    const char *home = getenv("HOME");
    if (r < 0 && home != NULL && *home != '\0') {
        char dir[1024];
        const size_t n = strlen(home);
        if (n + sizeof "/.terminfo" <= sizeof dir) {
            memcpy(dir, home, n);
            memcpy(dir + n, "/.terminfo", sizeof "/.terminfo");
            r = bce_in(dir, n + sizeof "/.terminfo" - 1, term);
        }
    }
    if (r < 0) r = bce_in_list(getenv("TERMINFO_DIRS"), term);
    if (r < 0) r = bce_in_system(term);
    return r == 1;
}

/* ---- The key modes switched on the keyboard's terminal ---- */

struct key_modes {
    const char *on;
    const char *off;
};

/* xterm and mlterm: Alt sends ESC first, saved and restored; kitty: its
 * keyboard protocol's "disambiguate" flag pushed and popped. */
extern char **environ;

static const struct key_modes alt_sends_escape = {"\x1b[?1036;1039s\x1b[?1036;1039h", "\x1b[?1036;1039r"};
static const struct key_modes kitty_modes = {"\x1b[>1u", "\x1b[<u"};
static const struct key_modes no_modes = {"", ""};

enum program { OTHER, XTERM, MLTERM, KITTY, NAMED_ELSEWHERE };

/* The entries terminals and multiplexers put in their child's environment,
 * and the program each names. */
struct mark {
    const char *name;
    const char *value; /* NULL: any */
    int program;       /* a distinct number for every program */
};

static const struct mark marks[] = {
    {"XTERM_VERSION", NULL, XTERM},         {"MLTERM", NULL, MLTERM},
    {"KITTY_WINDOW_ID", NULL, KITTY},       {"ZUTTY_VERSION", NULL, NAMED_ELSEWHERE + 1},
    {"VTE_VERSION", NULL, NAMED_ELSEWHERE + 2}, {"KONSOLE_VERSION", NULL, NAMED_ELSEWHERE + 3},
    {"TERM_PROGRAM", "vscode", NAMED_ELSEWHERE + 4}, {"TERM_PROGRAM", NULL, OTHER},
    {"ALACRITTY_WINDOW_ID", NULL, NAMED_ELSEWHERE + 5}, {"ALACRITTY_LOG", NULL, NAMED_ELSEWHERE + 5},
    {"WT_SESSION", NULL, OTHER},            {"TMUX", NULL, OTHER},
    {"STY", NULL, OTHER},
};

/* The program a set entry names, or -1 for an entry that is no mark. */
static int mark_of(const char *entry) {
    const char *eq = strchr(entry, '=');
    if (eq == NULL || eq[1] == '\0') return -1;
    for (size_t i = 0; i < sizeof marks / sizeof marks[0]; ++i) {
        const size_t n = strlen(marks[i].name);
        if ((size_t)(eq - entry) == n && strncmp(entry, marks[i].name, n) == 0 &&
            (marks[i].value == NULL || strcmp(eq + 1, marks[i].value) == 0))
            return marks[i].program;
    }
    return -1;
}

static int first_is(const char *term, const char *name) {
    const size_t n = strlen(name);
    return strncmp(term, name, n) == 0 && (term[n] == '\0' || term[n] == '-' || term[n] == '.');
}

/* kitty's family by TERM alone; otherwise the one program the environment
 * names, where TERM says xterm (or mlterm, for mlterm). */
static struct key_modes key_modes_for(const char *term, char **env) {
    if (term == NULL) return no_modes;
    if (strcmp(term, "xterm-kitty") == 0 || strcmp(term, "xterm-ghostty") == 0 || first_is(term, "foot"))
        return kitty_modes;
    int named = -1;
    for (char **e = env; *e != NULL; ++e) {
        const int m = mark_of(*e);
        if (m < 0 || m == named) continue;
        if (m == OTHER || named >= 0) return no_modes;
        named = m;
    }
    if (first_is(term, "xterm")) {
        if (named == XTERM || named == MLTERM) return alt_sends_escape;
        return named == KITTY ? kitty_modes : no_modes;
    }
    if ((strcmp(term, "mlterm") == 0 || strncmp(term, "mlterm-", 7) == 0) && named == MLTERM) return alt_sends_escape;
    return no_modes;
}

/* ---- The cursor: where it is, and the fewest bytes to move it ---- */

struct at {
    int row; /* 0: not known (after a write into the last column) */
    int col;
};

struct terminal {
    int fd;
    int rows, cols;           /* the terminal's */
    int grid_rows, grid_cols; /* the screen the pause draws */
    int bce;
    int plain_cr;             /* reaches the terminal as it is */
    struct key_modes modes;
    struct at at;
};

static int digits(int n) {
    int d = 1;
    for (; n >= 10; n /= 10) ++d;
    return d;
}

/* ESC [ n final, n left out when it is 1. */
static int csi_cost(int n) { return n == 1 ? 3 : 3 + digits(n); }

static int cup_cost(struct at to) {
    if (to.col == 1) return to.row == 1 ? 3 : 3 + digits(to.row);
    return 4 + digits(to.row) + digits(to.col);
}

static void add_number(struct bytes *b, int n) {
    char d[12];
    int len = 0;
    do d[len++] = (char)('0' + n % 10);
    while ((n /= 10) > 0);
    while (len > 0) add(b, &d[--len], 1);
}

static void add_csi(struct bytes *b, int n, char final) {
    add(b, "\x1b[", 2);
    if (n != 1) add_number(b, n);
    add(b, &final, 1);
}

static void add_cup(struct bytes *b, struct at to) {
    add(b, "\x1b[", 2);
    if (to.row != 1 || to.col != 1) add_number(b, to.row);
    if (to.col != 1) {
        add(b, ";", 1);
        add_number(b, to.col);
    }
    add(b, "H", 1);
}

enum across { NONE, BS, CUB, CUF, CHA, CR, CR_CUF };

struct plan {
    enum across how;
    int cost;
};

static void consider(struct plan *p, enum across how, int cost) {
    if (cost < p->cost) *p = (struct plan){how, cost};
}

/* Along the row: the cheapest of BS, CUB, CUF, CHA, CR and CR CUF, the
 * earlier one on a tie. */
static struct plan across(const struct terminal *t, int from, int to) {
    if (from == to) return (struct plan){NONE, 0};
    struct plan best = {CHA, csi_cost(to)};
    if (to < from) {
        consider(&best, BS, from - to);
        consider(&best, CUB, csi_cost(from - to));
    } else {
        consider(&best, CUF, csi_cost(to - from));
    }
    if (t->plain_cr) consider(&best, to == 1 ? CR : CR_CUF, to == 1 ? 1 : 1 + csi_cost(to - 1));
    return best;
}

static void add_across(struct bytes *b, struct plan p, int from, int to) {
    switch (p.how) {
    case NONE: break;
    case BS:
        for (int n = from - to; n > 0; --n) add(b, "\b", 1);
        break;
    case CUB: add_csi(b, from - to, 'D'); break;
    case CUF: add_csi(b, to - from, 'C'); break;
    case CHA: add_csi(b, to, 'G'); break;
    case CR: add(b, "\r", 1); break;
    case CR_CUF:
        add(b, "\r", 1);
        add_csi(b, to - 1, 'C');
        break;
    }
}

/* To another row: VPA and then along the row, or CUP; never LF, CUD or CUU,
 * which a scroll region or newline mode left in force would change. */
static void add_move(const struct terminal *t, struct bytes *b, struct at from, struct at to) {
    if (from.row == 0) {
        add_cup(b, to);
        return;
    }
    const struct plan then = across(t, from.col, to.col);
    if (from.row == to.row) {
        add_across(b, then, from.col, to.col);
        return;
    }
    if (csi_cost(to.row) + then.cost >= cup_cost(to)) {
        add_cup(b, to);
        return;
    }
    add_csi(b, to.row, 'd');
    add_across(b, then, from.col, to.col);
}

static void move(struct terminal *t, struct bytes *b, int row, int col) {
    if (t->at.row == row && t->at.col == col) return;
    add_move(t, b, t->at, (struct at){row, col});
    t->at = (struct at){row, col};
}

/* A write into the terminal's last column leaves the cursor unknown. */
static void put(struct terminal *t, struct bytes *b, char c) {
    add(b, &c, 1);
    t->at = t->at.col < t->cols ? (struct at){t->at.row, t->at.col + 1} : (struct at){0, 0};
}

/* ---- The screen ---- */

/* The erase, then without bce the grid's blanks as grey spaces. */
static void send_clear(struct terminal *t) {
    struct bytes b;
    b.size = 0;
    add_str(&b, t->modes.on);
    add(&b, start_bytes, sizeof start_bytes - 1);
    t->at = (struct at){1, 1};
    if (!t->bce)
        for (int row = 1; row <= t->grid_rows && row <= t->rows; ++row) {
            move(t, &b, row, 1);
            for (int c = 1; c <= t->grid_cols && c <= t->cols; ++c) put(t, &b, ' ');
        }
    send_bytes(t->fd, &b);
}

/* Each line from column 1 of its row, wrapped at the grid's width; only
 * its visible text is sent, as it lands (the banner has single blanks
 * inside its texts only). Returns the row after it. */
static int draw_line(struct terminal *t, int row, const char *line) {
    struct bytes b;
    b.size = 0;
    const int len = (int)strlen(line);
    int i = (int)strspn(line, " ");
    for (; i < len; ++i) {
        const int r = row + i / t->grid_cols;
        const int c = i % t->grid_cols + 1;
        /* The clear left blanks: one is sent only to step over it, where
         * that is cheaper than moving. */
        if (line[i] == ' ' && (c == t->grid_cols || i + 1 == len || line[i + 1] == ' ')) continue;
        move(t, &b, r, c);
        put(t, &b, line[i]);
    }
    if (b.size != 0) send_bytes(t->fd, &b);
    return row + (len == 0 ? 1 : (len + t->grid_cols - 1) / t->grid_cols);
}

static void draw_banner(struct terminal *t) {
    int row = 1;
    for (int i = 0; i < BANNER_LINES; ++i) row = draw_line(t, row, banner[i]);
}

static void write_banner_lines(void) {
    for (int i = 0; i < BANNER_LINES; ++i) {
        struct bytes b;
        b.size = 0;
        add_str(&b, banner[i]);
        add(&b, "\r\n", 2);
        send_bytes(1, &b);
    }
}

/* The frame of this tick: the first behind a move, the second behind two
 * backspaces (the cursor stands past the first's last column), then one. */
static void send_frame(struct terminal *t, int lines, int frames, const char *frame) {
    struct bytes b;
    b.size = 0;
    if (lines) {
        add(&b, frame, 3);
        add(&b, "\r\n", 2);
        send_bytes(1, &b);
        return;
    }
    if (frames == 0) {
        move(t, &b, MARKER_ROW, MARKER_COL);
        add(&b, frame, 3);
    } else {
        add(&b, "\b\b", frames == 1 ? 2 : 1);
        add(&b, &frame[1], 1);
    }
    send_bytes(t->fd, &b);
}

/* The wait: a frame every tenth tick, one poll a tick. Leaves in *end the
 * place the cursor is given back at, as the console would have it. */
static void counted_wait(struct terminal *t, int lines, struct at *end) {
    int frames = 0;
    for (int lap = 1; lap <= LAPS; ++lap)
        for (int tick = 1; tick <= TICKS_PER_LAP; ++tick) {
            *end = (struct at){MARKER_ROW, MARKER_COL};
            if (tick % 10 == 0) {
                send_frame(t, lines, frames, marker_frames[(tick / 10 - 1) % 4]);
                if (!lines) *end = (struct at){MARKER_ROW + 1, 1};
                ++frames;
            }
            unsigned char key;
            if (read(0, &key, 1) == 1) return;
        }
}

static struct termios key_mode(struct termios t) {
    t.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    t.c_iflag &= ~(tcflag_t)(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return t;
}

static int accepted_rows(int rows) { return rows == 43 || rows == 50 ? rows : 25; }
static int accepted_cols(int cols) { return cols == 40 ? 40 : 80; }

/* Size, bce, key modes and what the line discipline does to CR. */
static void learn_terminal(struct terminal *t, int keyboard) {
    struct winsize ws;
    if (ioctl(t->fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row != 0 && ws.ws_col != 0) {
        t->rows = ws.ws_row;
        t->cols = ws.ws_col;
    }
    t->grid_rows = accepted_rows(t->rows);
    t->grid_cols = accepted_cols(t->cols);
    t->bce = terminal_has_bce(getenv("TERM"));
    if (keyboard) t->modes = key_modes_for(getenv("TERM"), environ);
    struct termios out;
    if (tcgetattr(t->fd, &out) == 0) {
        const int post = (out.c_oflag & OPOST) != 0;
        t->plain_cr = !post || (out.c_oflag & (OCRNL | ONOCR)) == 0;
    }
}

static void send_end(struct terminal *t, struct at end) {
    struct bytes b;
    b.size = 0;
    add_str(&b, t->modes.off);
    add(&b, give_back_attributes, sizeof give_back_attributes - 1);
    add_move(t, &b, (struct at){0, 0}, end);
    add(&b, show_cursor, sizeof show_cursor - 1);
    send_bytes(t->fd, &b);
}

int main(void) {
    struct termios saved = {0};
    const int keyboard = isatty(0) == 1 && tcgetattr(0, &saved) == 0;
    const int lines = isatty(1) != 1;
    struct terminal t = {.rows = 25, .cols = 80, .modes = no_modes};
    t.fd = lines ? open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC) : 1;
    learn_terminal(&t, keyboard);
    if (keyboard) {
        const struct termios raw = key_mode(saved);
        tcsetattr(0, TCSANOW, &raw);
    }

    if (t.fd >= 0) send_clear(&t);
    if (lines)
        write_banner_lines();
    else
        draw_banner(&t);

    struct at end = {MARKER_ROW, MARKER_COL};
    counted_wait(&t, lines, &end);

    if (t.fd >= 0) send_end(&t, end);
    if (keyboard) tcsetattr(0, TCSANOW, &saved);
    return 0;
}
