// The pause as halvm runs it, with faults put in from outside so that the
// fault tests can reach what real hardware or timing would be needed for:
//
//   --fail-read ERR      reads of standard input fail with ERR (a name: EIO)
//   --fail-write ERR     writes to standard output fail with ERR
//   --failures N         only the first N reads or writes fail (default: all)
//   --count-writes FILE  at the end, the number of writes tried on stdout
//   --hold-at N          poll N first blocks until a key or a signal comes,
//   --ready FILE         after writing "HOLDS PID" there (more than once)
//   --off-screen-at N    move N goes off the screen: run-time error 5
//   --stdout-gone-pipe   standard output is a pipe whose reader has gone
//   --stdin-idle-pipe    standard input is a pipe that stays open and empty
//   --job                run as a job under a job-control shell, so that a
//                        stop really stops; the shell notes each stop in
//                        the --ready file's ".stops" as "restored" or
//                        "changed" (the terminal's settings against start)
//   --while-stopped SIG  with --job: the shell sends SIG (a name: TERM) to
//                        the stopped job before it continues it, so that SIG
//                        is there the moment the job goes on
//   --raise SIG          raised inside the write to stdout that carries its
//   --at-byte N          byte N (0 first): the bytes before it are written,
//                        the signal raised, the short count returned
//   --give-backs FILE    each call a give-back of the terminal makes, those of
//                        the signal handlers too, appends a line there: the
//                        keyboard settings put back, and each write of the
//                        end bytes, with its result, so that a test can say
//                        why nothing came (no write: nothing was owed)
//
// Not part of halvm: a test tool only.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "app/wait_utility.h"
#include "console/console.h"
#include "console/posix/hand_back.h"
#include "console/posix/sys_io.h"
#include "runtime/process.h"
#include "runtime/posix/signals.h"

namespace {

struct Options {
    int fail_read = 0;
    int fail_write = 0;
    long failures = -1;  // -1: every one
    std::string count_writes;
    std::set<long> hold_at;
    std::string ready;
    long off_screen_at = 0;
    bool stdout_gone_pipe = false;
    bool stdin_idle_pipe = false;
    bool job = false;
    int while_stopped = 0;
    int raise = 0;
    long at_byte = 0;
    std::string give_backs;
};

Options g_options;
long g_writes_tried = 0;
long g_bytes_written = 0;  // to stdout, by the writes that took them
long g_holds = 0;

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "halvm-fault-probe: %s\n", why);
    std::exit(2);
}

int errno_named(std::string_view name) {
    for (int e = 1; e < 200; ++e) {
        const char* n = ::strerrorname_np(e);
        if (n != nullptr && name == n) return e;
    }
    usage("unknown errno name");
}

int signal_named(std::string_view name) {
    for (int sig = 1; sig < NSIG; ++sig) {
        const char* n = ::sigabbrev_np(sig);
        if (n != nullptr && name == n) return sig;
    }
    usage("unknown signal name");
}

bool should_fail() {
    if (g_options.failures < 0) return true;
    if (g_options.failures == 0) return false;
    --g_options.failures;
    return true;
}

ssize_t probe_read(int fd, void* buf, std::size_t n) {
    if (fd == 0 && g_options.fail_read != 0 && should_fail()) {
        errno = g_options.fail_read;
        return -1;
    }
    return ::read(fd, buf, n);
}

// The write that carries byte --at-byte: what comes before it goes, then
// the signal is raised, inside the write as one from outside would land;
// the caller sees a short write (or, at its first byte, the whole one).
ssize_t write_raising(int fd, const void* buf, std::size_t n) {
    const long before = g_options.at_byte - g_bytes_written;
    if (g_options.raise == 0 || before < 0 || before >= static_cast<long>(n)) return ::write(fd, buf, n);
    const int sig = g_options.raise;
    g_options.raise = 0;  // once
    if (before == 0) {
        ::raise(sig);
        return ::write(fd, buf, n);
    }
    const ssize_t w = ::write(fd, buf, static_cast<std::size_t>(before));
    ::raise(sig);
    return w;
}

ssize_t probe_write(int fd, const void* buf, std::size_t n) {
    if (fd != 1) return ::write(fd, buf, n);
    ++g_writes_tried;
    if (g_options.fail_write != 0 && should_fail()) {
        errno = g_options.fail_write;
        return -1;
    }
    const ssize_t w = write_raising(fd, buf, n);
    if (w > 0) g_bytes_written += w;
    return w;
}

void write_text_file(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
    ::rename(tmp.c_str(), path.c_str());  // readers never see half of it
}

void append_text_file(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

// ---- what each give-back did, written from inside the handlers ----

int g_give_backs_fd = -1;

// A line built without allocating: the give-backs run in signal handlers.
class Line {
public:
    Line() { text("pid ").number(::getpid()); }
    Line& text(const char* t) {
        while (*t != '\0' && len_ < sizeof buf_) buf_[len_++] = *t++;
        return *this;
    }
    Line& number(long n) {
        char digits[24];
        int k = 0;
        const bool negative = n < 0;
        unsigned long u = negative ? 0UL - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
        do {
            digits[k++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (negative) text("-");
        while (k > 0 && len_ < sizeof buf_) buf_[len_++] = digits[--k];
        return *this;
    }
    // A call's result, with errno beside it when it is -1.
    Line& result(long r, int err) {
        number(r);
        if (r < 0) text(" errno ").number(err);
        return *this;
    }
    void append_to(int fd) const { (void)!::write(fd, buf_, len_); }

private:
    char buf_[256];
    std::size_t len_ = 0;
};

int noted_settings(int fd, int when, const termios* settings) {
    const int r = ::tcsetattr(fd, when, settings);
    const int err = errno;
    Line().text(" keyboard ").number(fd).text(" settings ").result(r, err).text("\n").append_to(g_give_backs_fd);
    errno = err;
    return r;
}

ssize_t noted_write(int fd, const void* buf, std::size_t n) {
    const ssize_t w = ::write(fd, buf, n);
    const int err = errno;
    Line().text(" display ").number(fd).text(" end bytes ").number(static_cast<long>(n)).text(" written ")
        .result(w, err).text("\n").append_to(g_give_backs_fd);
    errno = err;
    return w;
}

void watch_give_backs() {
    if (g_options.give_backs.empty()) return;
    g_give_backs_fd = ::open(g_options.give_backs.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (g_give_backs_fd >= 0) halvm::hand_back::give_back_io() = {noted_settings, noted_write};
}

void note_writes() {
    if (!g_options.count_writes.empty())
        write_text_file(g_options.count_writes, std::to_string(g_writes_tried) + "\n");
}

// Tells the test where the run stands, then waits for it to act: a key, or
// any signal with a handler, ends the wait (poll is never restarted). The
// console's signals are held back until ppoll waits, so one sent as soon as
// the test reads the file cannot slip in before the wait and be missed.
void hold() {
    ++g_holds;
    const sigset_t held = halvm::console_signals();
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &held, &before);
    write_text_file(g_options.ready, std::to_string(g_holds) + " " + std::to_string(::getpid()) + "\n");
    pollfd p{0, POLLIN, 0};
    ::ppoll(&p, 1, nullptr, &before);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The five operations of the wait utility, passed on to the console, with
// the faults of the options put in on the way.
class ProbeConsole {
public:
    explicit ProbeConsole(halvm::Console& console) : console_(console) {}
    void clear_screen() { console_.clear_screen(); }
    void write_line(std::string_view text) { console_.write_line(text); }
    void move_cursor(int row, int col) {
        if (++moves_ == g_options.off_screen_at) row = 0;
        console_.move_cursor(row, col);
    }
    halvm::KeyText poll_key() {
        if (g_options.hold_at.contains(++polls_)) hold();
        return console_.poll_key();
    }
    [[noreturn]] void end_program() { console_.end_program(); }

private:
    halvm::Console& console_;
    long moves_ = 0;
    long polls_ = 0;
};

void parse(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) usage("missing value");
            return argv[++i];
        };
        if (a == "--fail-read") g_options.fail_read = errno_named(value());
        else if (a == "--fail-write") g_options.fail_write = errno_named(value());
        else if (a == "--failures") g_options.failures = std::atol(value());
        else if (a == "--count-writes") g_options.count_writes = value();
        else if (a == "--hold-at") g_options.hold_at.insert(std::atol(value()));
        else if (a == "--ready") g_options.ready = value();
        else if (a == "--off-screen-at") g_options.off_screen_at = std::atol(value());
        else if (a == "--stdout-gone-pipe") g_options.stdout_gone_pipe = true;
        else if (a == "--stdin-idle-pipe") g_options.stdin_idle_pipe = true;
        else if (a == "--job") g_options.job = true;
        else if (a == "--while-stopped") g_options.while_stopped = signal_named(value());
        else if (a == "--raise") g_options.raise = signal_named(value());
        else if (a == "--at-byte") g_options.at_byte = std::atol(value());
        else if (a == "--give-backs") g_options.give_backs = value();
        else usage("unknown option");
    }
    if (!g_options.hold_at.empty() && g_options.ready.empty()) usage("--hold-at needs --ready");
    if (g_options.job && g_options.ready.empty()) usage("--job needs --ready");
    if (g_options.while_stopped != 0 && !g_options.job) usage("--while-stopped needs --job");
}

void make_stdout_a_gone_pipe() {
    int p[2];
    if (::pipe(p) != 0) usage("pipe");
    ::close(p[0]);
    ::dup2(p[1], 1);
    ::close(p[1]);
}

// The writing end stays open in this process and nothing is ever written:
// a read waits for good.
void make_stdin_an_idle_pipe() {
    int p[2];
    if (::pipe(p) != 0) usage("pipe");
    ::dup2(p[0], 0);
    ::close(p[0]);
}

bool same_termios(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A shell's part: the job in a process group of its own in the
// foreground; when it stops, the terminal's settings are looked at as the
// shell gets them back, then the job is put in the foreground and
// continued, as `fg` does. The job's own end is passed on.
[[noreturn]] void be_the_shell(pid_t job, int go) {
    ::signal(SIGTTOU, SIG_IGN);
    termios found{};
    ::tcgetattr(0, &found);
    ::setpgid(job, job);
    ::tcsetpgrp(0, job);
    ::close(go);
    const std::string stops = g_options.ready + ".stops";
    for (;;) {
        int status = 0;
        if (::waitpid(job, &status, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            std::exit(3);
        }
        if (WIFSTOPPED(status)) {
            ::tcsetpgrp(0, ::getpgrp());
            termios now{};
            ::tcgetattr(0, &now);
            append_text_file(stops, same_termios(now, found) ? "restored\n" : "changed\n");
            // A stopped job keeps what is sent to it until it goes on.
            if (g_options.while_stopped != 0) ::kill(-job, g_options.while_stopped);
            ::tcsetpgrp(0, job);
            ::kill(-job, SIGCONT);
            continue;
        }
        ::tcsetpgrp(0, ::getpgrp());
        if (WIFEXITED(status)) std::exit(WEXITSTATUS(status));
        ::signal(WTERMSIG(status), SIG_DFL);
        ::raise(WTERMSIG(status));
        std::exit(4);
    }
}

void become_a_job() {
    int go[2];
    if (::pipe(go) != 0) usage("pipe");
    const pid_t job = ::fork();
    if (job < 0) usage("fork");
    if (job > 0) {
        ::close(go[0]);
        be_the_shell(job, go[1]);
    }
    ::close(go[1]);
    ::setpgid(0, 0);
    char c;
    while (::read(go[0], &c, 1) < 0 && errno == EINTR) {
    }
    ::close(go[0]);
}

}  // namespace

int main(int argc, char** argv) {
    parse(argc, argv);
    if (g_options.stdout_gone_pipe) make_stdout_a_gone_pipe();
    if (g_options.stdin_idle_pipe) make_stdin_an_idle_pipe();
    if (g_options.job) become_a_job();
    halvm::sys_io().read = probe_read;
    halvm::sys_io().write = probe_write;
    watch_give_backs();
    std::atexit(note_writes);
    static halvm::Console console;
    halvm::run_program(console, [](halvm::Console& c) {
        ProbeConsole probe(c);
        halvm::run_wait_utility(probe);
    });
}
