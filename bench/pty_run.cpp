#include "bench/pty_run.h"

#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace halvm::bench {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Entries that change what the pause prints: NO87 is echoed before the
// banner, and the terminal's own entries decide which key modes it sends.
bool changes_the_output(const std::string& entry) {
    static const char* const kNames[] = {
        "TERM=", "NO87=", "XTERM_VERSION=", "MLTERM=", "KITTY_WINDOW_ID=", "ZUTTY_VERSION=", "VTE_VERSION=",
        "KONSOLE_VERSION=", "TERM_PROGRAM=", "ALACRITTY_WINDOW_ID=", "ALACRITTY_LOG=", "WT_SESSION=", "TMUX=",
        "STY=",
    };
    for (const char* name : kNames)
        if (entry.rfind(name, 0) == 0) return true;
    return false;
}

// The parent's environment with TERM fixed and nothing of its own that
// changes what the pause prints.
std::vector<std::string> child_environment(const PtyRunOptions& o) {
    std::vector<std::string> env = {"TERM=" + o.term};
    env.insert(env.end(), o.env.begin(), o.env.end());
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        if (!changes_the_output(entry)) env.push_back(entry);
    }
    return env;
}

std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

void pin_to(int cpu) {
    if (cpu < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    ::sched_setaffinity(0, sizeof set, &set);
}

// Only calls that are safe in a child forked from a threaded process.
[[noreturn]] void exec_child(int slave, int out_fd, const PtyRunOptions& o, char* const* argv,
                             char* const* envp) {
    pin_to(o.program_cpu);
    if (o.peak_memory) ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(out_fd >= 0 ? out_fd : slave, 1);
    ::dup2(slave, 2);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

// Queues the keys as typed before the program starts: through a
// transparent line discipline so nothing is echoed, then the settings the
// program is to find. Switching modes keeps what is queued.
void type_before(int master, int slave, const std::string& keys) {
    termios start{};
    ::tcgetattr(slave, &start);
    termios raw = start;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(slave, TCSANOW, &raw);
    if (::write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) fail("typing");
    // The line discipline takes the bytes in a moment after the write.
    for (int queued = 0; queued < static_cast<int>(keys.size());) {
        if (::ioctl(slave, FIONREAD, &queued) != 0) fail("FIONREAD");
        if (queued < static_cast<int>(keys.size())) std::this_thread::yield();
    }
    ::tcsetattr(slave, TCSANOW, &start);
}

std::string drain(int master) {
    std::string bytes;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) {
            bytes.append(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return bytes;  // EIO once the last slave fd is closed
        }
    }
}

long peak_rss_of(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// Runs a child that asked to be traced: past its exec, then to its exit,
// where its memory is read while it still has it.
pid_t wait_traced(pid_t pid, int& status, rusage& usage, long& peak_kib) {
    bool options_set = false;
    for (;;) {
        const pid_t r = ::wait4(pid, &status, 0, &usage);
        if (r != pid) return r;
        if (!WIFSTOPPED(status)) return r;
        int forward = 0;
        if (!options_set && WSTOPSIG(status) == SIGTRAP) {
            ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
            options_set = true;
        } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            peak_kib = peak_rss_of(pid);
        } else {
            forward = WSTOPSIG(status);
        }
        ::ptrace(PTRACE_CONT, pid, nullptr, forward);
    }
}

}  // namespace

PtyRunResult run_on_fresh_pty(const PtyRunOptions& o) {
    std::vector<std::string> argv_strings = o.argv;
    std::vector<std::string> env_strings = child_environment(o);
    const std::vector<char*> argv = c_strings(argv_strings);
    const std::vector<char*> envp = c_strings(env_strings);

    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(o.rows);
    ws.ws_col = static_cast<unsigned short>(o.cols);
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) fail("openpty");
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    if (!o.typed_before.empty()) type_before(master, slave, o.typed_before);
    int out_fd = -1;
    if (!o.stdout_path.empty()) {
        out_fd = ::open(o.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out_fd < 0) fail("open " + o.stdout_path);
    }

    PtyRunResult result;
    std::thread drainer([&] {
        pin_to(o.drain_cpu);
        result.terminal_output = drain(master);
    });
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) exec_child(slave, out_fd, o, argv.data(), envp.data());
    ::close(slave);
    if (out_fd >= 0) ::close(out_fd);
    int status = 0;
    rusage usage{};
    const pid_t reaped = pid < 0 ? -1 : o.peak_memory ? wait_traced(pid, status, usage, result.peak_rss_kib)
                                                      : ::wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    drainer.join();
    ::close(master);
    if (pid < 0 || reaped != pid) fail("running " + o.argv.front());

    result.seconds = std::chrono::duration<double>(end - start).count();
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.preempted = usage.ru_nivcsw;
    result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return result;
}

}  // namespace halvm::bench
