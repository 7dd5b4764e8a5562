#pragma once
// Runs one program on a fresh pty of its own, as a user's terminal would
// host it, while a thread drains and keeps what it sends to the terminal.

#include <sys/types.h>

#include <string>
#include <vector>

namespace halvm::bench {

struct PtyRunOptions {
    std::vector<std::string> argv;  // argv[0] is the path run
    std::string stdout_path;        // non-empty: stdout goes to this file
    std::string typed_before;       // keys waiting before the program starts
    // Stop the program as it exits (ptrace) to read its own peak resident
    // memory. The kernel's rusage figure is no use for this: it also counts
    // the forked copy of this benchmark that ran before exec.
    bool peak_memory = false;
    // >= 0: the CPU the program runs on, and the drain thread's; pinned,
    // runs vary less with where the scheduler happens to place them.
    int program_cpu = -1;
    int drain_cpu = -1;
    int rows = 25;
    int cols = 80;
    std::string term = "xterm-256color";
    std::vector<std::string> env;  // NAME=value entries added
};

struct PtyRunResult {
    double seconds = 0;     // fork to reaped exit
    double cpu_seconds = 0; // user + system time of the program
    int exit_code = -1;     // -1 unless it exited normally
    long preempted = 0;     // involuntary context switches
    long peak_rss_kib = 0;  // VmHWM at exit, when asked for
    std::string terminal_output;
};

PtyRunResult run_on_fresh_pty(const PtyRunOptions& options);

}  // namespace halvm::bench
