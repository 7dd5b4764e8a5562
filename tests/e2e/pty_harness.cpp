#include "tests/e2e/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/e2e/terminal_entries.h"
#include "tests/scratch_path.h"

extern char** environ;

namespace halvm::test {

namespace {

using Clock = std::chrono::steady_clock;

// The file the running program tells where it is, while run_on_pty runs
// one with tell_where; `during` runs on the same thread.
thread_local std::string g_where_path;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Bytes through the line discipline untouched: nothing echoed, no signal,
// no CR to NL.
termios transparent(termios t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                        ICRNL | IXON | IXOFF);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return t;
}

int queued_input(int slave) {
    int n = 0;
    return ::ioctl(slave, FIONREAD, &n) == 0 ? n : -1;
}

// Waits until the line discipline has taken in `want` bytes: input written
// to the master reaches the slave's queue a moment later.
bool wait_queued(int slave, int want, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (queued_input(slave) < want) {
        if (Clock::now() > deadline) return false;
        sleep_ms(1);
    }
    return true;
}

struct Pty {
    int master = -1;
    int slave = -1;
    ~Pty() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }
};

void open_pty(Pty& pty, int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (::openpty(&pty.master, &pty.slave, nullptr, nullptr, &ws) != 0) fail("openpty");
    ::fcntl(pty.master, F_SETFD, FD_CLOEXEC);
    ::fcntl(pty.slave, F_SETFD, FD_CLOEXEC);
}

// Queues the typed bytes as the keys waiting for the program, then sets the
// termios it starts with. Switching modes keeps what is queued.
termios prepare_input(const Pty& pty, const PtyOptions& o) {
    termios start{};
    if (::tcgetattr(pty.slave, &start) != 0) fail("tcgetattr");
    if (o.adjust_termios) o.adjust_termios(start);
    if (!o.typed_before.empty()) {
        const termios raw = transparent(start);
        if (::tcsetattr(pty.slave, TCSANOW, &raw) != 0) fail("tcsetattr");
        if (!write_all(pty.master, o.typed_before)) fail("typing before start");
        if (!wait_queued(pty.slave, static_cast<int>(o.typed_before.size()), kHangGuardMs))
            throw std::runtime_error("typed bytes never reached the input queue");
    }
    if (::tcsetattr(pty.slave, TCSANOW, &start) != 0) fail("tcsetattr");
    termios before{};
    ::tcgetattr(pty.slave, &before);
    return before;
}

std::vector<std::string> child_environment(const PtyOptions& o) {
    // xterm, as it tells its child; the entries of whatever terminal runs
    // the tests are not passed on, so that they decide nothing.
    std::vector<std::pair<std::string, std::string>> vars = {{"TERM", "xterm-256color"},
                                                             {"XTERM_VERSION", "XTerm(379)"}};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::size_t eq = entry.find('=');
        if (eq == std::string::npos || entry.compare(0, eq, "TERM") == 0) continue;
        if (entry_decides_terminal(entry)) continue;
        vars.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    }
    auto erase = [&vars](const std::string& name) {
        std::erase_if(vars, [&name](const auto& v) { return v.first == name; });
    };
    for (const auto& [name, value] : o.env) {
        erase(name);
        vars.emplace_back(name, value);
    }
    for (const std::string& name : o.unset_env) erase(name);
    std::vector<std::string> env;
    for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
    env.insert(env.end(), o.env_after.begin(), o.env_after.end());
    return env;
}

std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Everything the child needs, made before fork: after it only calls that
// are safe in a forked child.
struct ChildPlan {
    std::vector<std::string> argv_strings;
    std::vector<std::string> env_strings;
    std::vector<char*> argv;
    std::vector<char*> envp;
    int in_fd = -1;   // opened file for stdin, or -1
    int out_fd = -1;  // opened file for stdout, or -1
};

[[noreturn]] void child_fail(int report_fd) {
    const int err = errno;
    (void)!::write(report_fd, &err, sizeof err);
    ::_exit(127);
}

[[noreturn]] void run_child(const Pty& pty, const PtyOptions& o, ChildPlan& plan, int report_fd) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGCHLD})
        ::signal(sig, SIG_DFL);
    if (::setsid() < 0) child_fail(report_fd);
    if (!o.no_controlling_tty && ::ioctl(pty.slave, TIOCSCTTY, 0) != 0) child_fail(report_fd);
    const int in = plan.in_fd >= 0 ? plan.in_fd : pty.slave;
    const int out = plan.out_fd >= 0 ? plan.out_fd : pty.slave;
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) child_fail(report_fd);
    if (o.stdin_closed) ::close(0);
    if (o.stdout_closed) ::close(1);
    ::execve(plan.argv[0], plan.argv.data(), plan.envp.data());
    child_fail(report_fd);
}

ChildPlan make_plan(const PtyOptions& o) {
    ChildPlan plan;
    plan.argv_strings.push_back(o.program);
    plan.argv_strings.insert(plan.argv_strings.end(), o.args.begin(), o.args.end());
    plan.env_strings = child_environment(o);
    plan.argv = c_strings(plan.argv_strings);
    plan.envp = c_strings(plan.env_strings);
    if (!o.stdin_path.empty()) {
        plan.in_fd = ::open(o.stdin_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (plan.in_fd < 0) fail("open " + o.stdin_path);
    }
    if (!o.stdout_path.empty()) {
        plan.out_fd = ::open(o.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (plan.out_fd < 0) {
            const int err = errno;
            if (plan.in_fd >= 0) ::close(plan.in_fd);
            errno = err;
            fail("open " + o.stdout_path);
        }
    }
    return plan;
}

void close_plan_files(ChildPlan& plan) {
    if (plan.in_fd >= 0) ::close(plan.in_fd);
    if (plan.out_fd >= 0) ::close(plan.out_fd);
    plan.in_fd = plan.out_fd = -1;
}

// Starts the child; returns once it has exec'd (or failed to).
pid_t start_child(const Pty& pty, const PtyOptions& o) {
    ChildPlan plan = make_plan(o);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) fail("pipe2");
    const pid_t pid = ::fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        ::close(report[0]);
        run_child(pty, o, plan, report[1]);
    }
    ::close(report[1]);
    close_plan_files(plan);
    int err = 0;
    ssize_t n;
    do n = ::read(report[0], &err, sizeof err);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n > 0) {
        errno = err;
        ::waitpid(pid, nullptr, 0);
        fail("starting " + o.program);
    }
    return pid;
}

// Reads the master, on a thread of its own, until the program's output is
// complete (read_output_to_the_end).
class Drain {
public:
    explicit Drain(int master) : master_(master), thread_([this] { bytes_ = read_output_to_the_end(master_); }) {}
    ~Drain() {
        if (thread_.joinable()) thread_.join();
    }
    std::string finish() {
        thread_.join();
        return std::move(bytes_);
    }

private:
    int master_;
    std::string bytes_;
    std::thread thread_;
};

struct Ending {
    int status = 0;
    bool timed_out = false;
    bool stopped = false;
};

Ending wait_child(pid_t pid, int timeout_ms) {
    Ending end;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const pid_t r = ::waitpid(pid, &end.status, WNOHANG | WUNTRACED);
        if (r == pid && WIFSTOPPED(end.status)) {
            end.stopped = true;
            ::kill(pid, SIGCONT);
            continue;
        }
        if (r == pid) return end;
        if (r < 0 && errno != EINTR) fail("waitpid");
        if (!end.timed_out && Clock::now() > deadline) {
            end.timed_out = true;
            ::kill(pid, SIGKILL);
        }
        sleep_ms(1);
    }
}

// What is still waiting in the input queue, taken without blocking.
std::string take_queue(int slave) {
    termios t{};
    ::tcgetattr(slave, &t);
    const termios raw = transparent(t);
    ::tcsetattr(slave, TCSANOW, &raw);
    std::string left;
    char buf[256];
    ssize_t n;
    while ((n = ::read(slave, buf, sizeof buf)) > 0) left.append(buf, static_cast<std::size_t>(n));
    return left;
}

// ---- the terminal that reads back what the program drew ----

void append_utf8(std::string& s, uint32_t c) {
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

int colour_index(const VTermColor& c, bool is_fg) {
    if (is_fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    return 0x1000000 | (c.rgb.red << 16) | (c.rgb.green << 8) | c.rgb.blue;  // never a palette index
}

CellView view_of(const VTermScreenCell& cell) {
    CellView v;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
        append_utf8(v.text, cell.chars[i]);
    v.fg = colour_index(cell.fg, true);
    v.bg = colour_index(cell.bg, false);
    v.bold = cell.attrs.bold != 0;
    v.reverse = cell.attrs.reverse != 0;
    return v;
}

int colour_index_of_pen(VTermState* state, VTermAttr attr, bool is_fg) {
    VTermValue v{};
    vterm_state_get_penattr(state, attr, &v);
    return colour_index(v.color, is_fg);
}

CellView pen_of(VTermState* state) {
    CellView pen;
    VTermValue v{};
    vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &v);
    pen.bold = v.boolean != 0;
    vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &v);
    pen.reverse = v.boolean != 0;
    pen.fg = colour_index_of_pen(state, VTERM_ATTR_FOREGROUND, true);
    pen.bg = colour_index_of_pen(state, VTERM_ATTR_BACKGROUND, false);
    return pen;
}

int on_termprop(VTermProp prop, VTermValue* val, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(user) = val->boolean != 0;
    return 1;
}

Screen read_back(const std::string& before, const std::string& output, int rows, int cols) {
    Screen screen;
    screen.rows = rows;
    screen.cols = cols;
    VTerm* vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    VTermScreen* vs = vterm_obtain_screen(vt);
    VTermScreenCallbacks callbacks{};
    callbacks.settermprop = on_termprop;
    vterm_screen_set_callbacks(vs, &callbacks, &screen.cursor_visible);
    vterm_screen_reset(vs, 1);
    screen.cursor_visible = true;
    vterm_input_write(vt, before.data(), before.size());
    vterm_input_write(vt, output.data(), output.size());
    vterm_screen_flush_damage(vs);
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
    screen.pen = pen_of(vterm_obtain_state(vt));
    screen.cursor_row = cursor.row + 1;
    screen.cursor_col = cursor.col + 1;
    screen.cells.reserve(static_cast<std::size_t>(rows * cols));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(vs, VTermPos{r, c}, &cell);
            screen.cells.push_back(view_of(cell));
        }
    vterm_free(vt);
    return screen;
}

}  // namespace

// What the program writes reaches the master later, through the pty's
// flip buffer and the work that pushes it on. A read of the master that
// finds nothing first waits for that work, and only then asks whether every
// slave descriptor is closed (EIO if so). So a read that waited for the
// work before the program's last write, and asks after its last close,
// answers EIO with that write still on its way. A read begun after the
// close waits for all of it. EIO comes only once the last slave descriptor
// is closed, so the read after the first EIO is such a read, and its EIO
// is the end.
std::string read_output_to_the_end(int master_fd, ssize_t (*read_master)(int, void*, std::size_t)) {
    std::string bytes;
    char buf[8192];
    bool slave_closed = false;
    for (;;) {
        const ssize_t n = read_master(master_fd, buf, sizeof buf);
        if (n > 0) {
            bytes.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EIO && !slave_closed) {
            slave_closed = true;
            continue;
        }
        return bytes;  // that EIO, a hang-up (0), or an error
    }
}

CellView Screen::cell(int row, int col) const {
    if (row < 1 || row > rows || col < 1 || col > cols) return {};
    return cells[static_cast<std::size_t>((row - 1) * cols + (col - 1))];
}

std::string Screen::row_text(int row) const {
    std::string s;
    for (int c = 1; c <= cols; ++c) {
        const std::string t = cell(row, c).text;
        s += t.empty() ? std::string(" ") : t;
    }
    return s;
}

// The library that tells where the program is, preloaded; under
// AddressSanitizer, which wants to be loaded first, with that check off.
PtyOptions telling_where(const PtyOptions& o, const std::string& where_path) {
    PtyOptions told = o;
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string asan_options = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : std::string();
    told.env.emplace_back("LD_PRELOAD", binary("halvm-where.so"));
    told.env.emplace_back("HALVM_WHERE_FILE", where_path);
    told.env.emplace_back("ASAN_OPTIONS", asan_options + "verify_asan_link_order=0");
    return told;
}

// The where file in use for the run, forgotten when it ends.
class WhereFile {
public:
    explicit WhereFile(bool used) {
        if (used) g_where_path = file_.path();
    }
    ~WhereFile() { g_where_path.clear(); }
    WhereFile(const WhereFile&) = delete;
    WhereFile& operator=(const WhereFile&) = delete;
    const std::string& path() const { return file_.path(); }

private:
    TempFile file_;
};

PtyResult run_on_pty(const PtyOptions& options) {
    const WhereFile where(options.tell_where);
    const PtyOptions o = options.tell_where ? telling_where(options, where.path()) : options;
    PtyResult result;
    Pty pty;
    open_pty(pty, o.rows, o.cols);
    result.before = prepare_input(pty, o);
    if (o.hold_output && ::tcflow(pty.slave, TCOOFF) != 0) fail("tcflow TCOOFF");
    const pid_t pid = start_child(pty, o);
    Drain drain(pty.master);
    if (o.during) {
        try {
            o.during(pid, pty.master);
        } catch (...) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            ::close(pty.slave);
            pty.slave = -1;
            drain.finish();
            throw;
        }
    }
    if (o.hold_output && ::tcflow(pty.slave, TCOON) != 0) fail("tcflow TCOON");
    const Ending end = wait_child(pid, o.timeout_ms);
    result.timed_out = end.timed_out;
    result.stopped = end.stopped;
    if (WIFEXITED(end.status)) result.exit_code = WEXITSTATUS(end.status);
    if (WIFSIGNALED(end.status)) result.term_signal = WTERMSIG(end.status);
    ::tcgetattr(pty.slave, &result.after);
    result.left_in_queue = take_queue(pty.slave);
    ::close(pty.slave);
    pty.slave = -1;
    result.output = drain.finish();
    result.screen = read_back(o.shown_before, result.output, o.rows, o.cols);
    result.pen_before = read_back(o.shown_before, "", o.rows, o.cols).pen;
    return result;
}

// ---- helpers for `during` ----

namespace {

bool has_exited(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

bool in_line_mode(int master_fd) {
    termios t{};  // on a pty master this is the slave's termios
    return ::tcgetattr(master_fd, &t) != 0 || (t.c_lflag & ICANON) != 0;
}

struct Where {
    std::string event;
    int fd = -1;
};

// The last line the preloaded library wrote for `pid`; empty before the
// first. A line still being written is not read: each ends in a newline.
Where last_where(pid_t pid) {
    if (g_where_path.empty())
        throw std::logic_error("the program was not told to tell where it is: set PtyOptions::tell_where");
    const std::string text = read_file(g_where_path);
    Where where;
    std::istringstream lines(text.substr(0, text.rfind('\n') + 1));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        long who = 0;
        Where w;
        if (fields >> who >> w.event >> w.fd && who == pid) where = w;
    }
    return where;
}

// Until the program says it is at `event` (and still there), it has
// exited, or the hang guard runs out.
bool wait_until_told(pid_t pid, std::string_view event, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < deadline && !has_exited(pid)) {
        if (last_where(pid).event == event) return true;
        sleep_ms(1);
    }
    return false;
}

}  // namespace

void type_keys(int master_fd, std::string_view bytes) {
    if (!write_all(master_fd, bytes)) fail("typing");
}

bool type_while_held(pid_t pid, int master_fd, std::string_view bytes) {
    if (!wait_until_told(pid, "write", kHangGuardMs) || in_line_mode(master_fd)) return false;
    const int slave = ::open(::ptsname(master_fd), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) fail("opening the pty's slave");
    const int queued = queued_input(slave);
    type_keys(master_fd, bytes);
    // Bytes the line discipline turns into a signal never arrive: then
    // this gives up, and the test sees what the signal did.
    wait_queued(slave, queued + static_cast<int>(bytes.size()), kHangGuardMs);
    ::close(slave);
    return true;
}

bool wait_until_waiting_for_input(pid_t pid, int timeout_ms) {
    return wait_until_told(pid, "wait", timeout_ms);
}

const std::vector<std::string>& expected_banner() {
    static const std::vector<std::string> lines = {
        "Press any key to abort...",
        "",
        "30 Second Halvermot Utility Running",
        "",
        "",
        std::string(29, ' ') + "Brought to you by....",
        "",
        std::string(31, ' ') + "Quorvanthile BBS",
        "",
        std::string(35, ' ') + "22 Nodes!",
        "",
        std::string(32, ' ') + "950 Conferences",
        "",
        std::string(27, ' ') + "(555) 014-2400 2400 Baud",
        std::string(27, ' ') + "(555) 014-9600 9600 Baud",
    };
    return lines;
}

std::string banner_as_lines() {
    std::string s;
    for (const std::string& line : expected_banner()) s += line + "\r\n";
    return s;
}

std::string binary(std::string_view name) { return std::string(HALVM_BINARY_DIR) + "/" + std::string(name); }

bool same_termios(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TempFile::TempFile(std::string_view contents) {
    std::string pattern = test::scratch_template("halvm-e2e");
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) fail("mkstemp");
    const bool ok = write_all(fd, contents);
    ::close(fd);
    path_ = pattern;
    if (!ok) fail("writing " + path_);
}

TempFile::~TempFile() { ::unlink(path_.c_str()); }

}  // namespace halvm::test
