// The whole pause against its floor: halvm and a program that makes the
// same system calls by hand, each started on a fresh pty, run alternately
// so that both see the same machine. Prints the medians and their ratio,
// the bytes sent to the terminal, the read() and write() calls of one run
// of each (from strace), and peak memory against a C program that only
// opens the terminal. Exits 1 when a goal is missed.
//
//   whole_run_bench [--runs N] [--raw] [--no-pin] HALVM FLOOR OPEN_TERMINAL

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/pty_run.h"
#include "bench/syscall_log.h"

namespace halvm::bench {

namespace {

// Applied to the wall-time medians in each stdout mode: a floor median of 20 ms lets halvm take up
// to 22 ms.
constexpr double kRatioGoal = 1.10;
constexpr double kMemoryGoal = 1.5;
// Held against the largest single write of the wait, not the mean, so one oversized frame is
// enough to miss it.
constexpr long kFrameByteGoal = 12;
// Serves twice: as the exact number of keyboard reads a full run must make, and as the divisor
// that turns extra time into a cost per tick. It has to change together with the length of the
// wait.
constexpr int kPolls = 8000;

// The two CPU numbers are either both set or both -1 once choose_cpus has run. measure_pair copies
// them into the timed runs; the strace, callgrind and memory runs do not use them.
struct Programs {
    std::string halvm;
    std::string floor;
    std::string open_terminal;
    int runs = 30;
    bool raw = false;  // also print every run's time
    bool pin = true;   // program and drain thread on two fixed CPUs
    int program_cpu = -1;
    int drain_cpu = -1;
};

// The vectors grow by one entry per run, and entry i of the floor's Samples belongs to the same
// pair as entry i of halvm's. The paired ratios and the raw listing depend on that, so these
// vectors must not be sorted or filtered in place.
struct Samples {
    std::vector<double> seconds;
    std::vector<double> cpu_seconds;
    std::vector<long> preempted;
    std::size_t terminal_bytes = 0;
    std::string terminal_output;  // of the last run
    std::string stdout_contents;  // of the last run, when redirected
    bool all_exited_zero = true;
};

// Takes the vector by value because it sorts it: the caller's samples keep their run order, which
// the pairing needs. An even count gives the mean of the middle two, and for whole-number types
// that mean is cut down: 3 and 4 give 3.
template <class T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    if (n == 0) return T{};
    return n % 2 == 1 ? v[n / 2] : static_cast<T>((v[n / 2 - 1] + v[n / 2]) / 2);
}

// Each halvm run over the floor run next to it in time: slow drift of the
// machine's load cancels out of each pair.
double median_paired_ratio(const std::vector<double>& halvm, const std::vector<double>& floor) {
    // With floor runs of 10 and 20 ms and halvm runs of 11 and 22 ms, both ratios are 1.1,
    // although the machine was twice as slow for the second pair. Entries beyond the shorter
    // vector have no partner and are left out.
    std::vector<double> r;
    for (std::size_t i = 0; i < halvm.size() && i < floor.size(); ++i) r.push_back(halvm[i] / floor[i]);
    return median(r);
}

// A file that can't be opened reads as an empty string, with no error reported. The callers see
// that as an empty log or empty contents.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The process id keeps two benchmarks running at once out of each other's files. Within one
// process the same word gives the same path each time, so callers unlink the file when they are
// done with it.
std::string scratch_path(const char* what) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/halvm-bench-" + what + "-" +
           std::to_string(::getpid());
}

// The times are appended, while the outputs are overwritten and so describe the latest run alone.
// The exit flag only ever goes from true to false: one failing run marks the whole set.
void record(Samples& s, const PtyRunResult& r, const std::string& stdout_path) {
    s.seconds.push_back(r.seconds);
    s.cpu_seconds.push_back(r.cpu_seconds);
    s.preempted.push_back(r.preempted);
    s.terminal_bytes = r.terminal_output.size();
    s.terminal_output = r.terminal_output;
    if (!stdout_path.empty()) s.stdout_contents = slurp(stdout_path);
    if (r.exit_code != 0) s.all_exited_zero = false;
}

// Two warm-up runs each, then `runs` pairs, the order swapped every pair.
void measure_pair(const Programs& p, const PtyRunOptions& how, Samples& floor, Samples& halvm) {
    // The CPU numbers go in before the copy to halvm_run and the program name after it, so the two
    // sets of options differ in nothing but the program started.
    PtyRunOptions floor_run = how;
    floor_run.program_cpu = p.program_cpu;
    floor_run.drain_cpu = p.drain_cpu;
    PtyRunOptions halvm_run = floor_run;
    floor_run.argv = {p.floor};
    halvm_run.argv = {p.halvm};
    for (int i = 0; i < 2; ++i) {
        // The results are dropped on purpose: the first runs can pay for bringing the programs and
        // their libraries into the page cache, which later runs don't.
        run_on_fresh_pty(floor_run);
        run_on_fresh_pty(halvm_run);
    }
    for (int i = 0; i < p.runs; ++i) {
        // Even pairs start with the floor and odd ones with halvm, so an advantage of going first
        // or second is shared out between them. Each result is still filed under its own program,
        // which keeps index i meaning pair i on both sides.
        if (i % 2 == 0) {
            record(floor, run_on_fresh_pty(floor_run), how.stdout_path);
            record(halvm, run_on_fresh_pty(halvm_run), how.stdout_path);
        } else {
            record(halvm, run_on_fresh_pty(halvm_run), how.stdout_path);
            record(floor, run_on_fresh_pty(floor_run), how.stdout_path);
        }
    }
}

std::string find_tool(const char* name) {
    // The first directory holding an executable of that name wins. PATH is not consulted, so a
    // tool installed elsewhere counts as absent and the result is an empty string.
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        const std::string path = std::string(dir) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

std::string find_strace() { return find_tool("strace"); }

// Makes one extra run under strace, apart from the timed ones because tracing slows every call. No
// value means strace was not found; a run that left no log still gives a summary, with all counts
// at zero.
std::optional<IoSummary> count_calls(const std::string& program, const std::string& stdout_path,
                                     const PtyRunOptions& terminal = {}) {
    const std::string strace = find_strace();
    if (strace.empty()) return std::nullopt;
    const std::string log = scratch_path("strace");
    PtyRunOptions how = terminal;
    // The -y option is needed by the parser: it prints the path beside each descriptor, and that
    // path is how terminal calls are told from file calls. With -o the trace goes to the log and
    // stays out of the output on the pty.
    how.argv = {strace, "-f", "-y", "-e", "trace=read,write", "-o", log, program};
    how.stdout_path = stdout_path;
    run_on_fresh_pty(how);
    const IoSummary s = summarise(parse_strace_log(slurp(log)));
    ::unlink(log.c_str());
    return s;
}

void print_raw(const Samples& floor, const Samples& halvm) {
    std::printf("  every run, ms (floor halvm):");
    for (std::size_t i = 0; i < floor.seconds.size() && i < halvm.seconds.size(); ++i)
        std::printf("%s%.2f %.2f", i % 6 == 0 ? "\n    " : "   ", floor.seconds[i] * 1e3, halvm.seconds[i] * 1e3);
    std::printf("\n");
}

// Prints each goal as it is checked and remembers a miss: a later goal that is met can't turn met
// back to true, so every goal is reported and the result covers them all.
struct Verdict {
    bool met = true;
    void check(bool ok, const char* what) {
        std::printf("  goal %-52s %s\n", what, ok ? "met" : "MISSED");
        if (!ok) met = false;
    }
};

// The groups before, during and after the wait count writes to any descriptor, so in the
// redirected mode they mix terminal and file writes. The rows for the terminal and for stdout
// split the same calls by destination instead.
void print_counts(const IoSummary& f, const IoSummary& h) {
    std::printf("  %-40s %10d %10d\n", "keyboard read() calls", f.keyboard_reads, h.keyboard_reads);
    std::printf("  %-40s %10ld %10ld\n", "  bytes asked for by each, at most", f.largest_keyboard_request,
                h.largest_keyboard_request);
    std::printf("  %-40s %10d %10d\n", "other read() calls (loader, locale)", f.other_reads, h.other_reads);
    std::printf("  %-40s %10d %10d\n", "write() calls to the terminal", f.terminal.calls, h.terminal.calls);
    std::printf("  %-40s %10d %10d\n", "write() calls to redirected stdout", f.stdout_file.calls,
                h.stdout_file.calls);
    std::printf("  %-40s %10d %10d\n", "other write() calls", f.other_writes, h.other_writes);
    std::printf("  %-40s %10d %10d\n", "writes before the wait (clear, banner)", f.before_wait.calls,
                h.before_wait.calls);
    std::printf("  %-40s %10ld %10ld\n", "  their bytes", f.before_wait.bytes, h.before_wait.bytes);
    std::printf("  %-40s %10d %10d\n", "writes during the wait (frames)", f.during_wait.calls,
                h.during_wait.calls);
    std::printf("  %-40s %10ld %10ld\n", "  largest, bytes", f.during_wait.largest, h.during_wait.largest);
    std::printf("  %-40s %10.2f %10.2f\n", "  mean, bytes",
                f.during_wait.calls ? double(f.during_wait.bytes) / f.during_wait.calls : 0.0,
                h.during_wait.calls ? double(h.during_wait.bytes) / h.during_wait.calls : 0.0);
    std::printf("  %-40s %10d %10d\n", "writes after the wait (end step)", f.after_wait.calls,
                h.after_wait.calls);
}

// Both sample sets must hold at least one run, since the fastest run is read straight through
// min_element's result. parse_args ensures this by raising the number of runs to at least 1.
void print_times(const Samples& floor, const Samples& halvm) {
    const double f_med = median(floor.seconds);
    const double h_med = median(halvm.seconds);
    std::printf("  %-40s %10s %10s\n", "", "floor", "halvm");
    std::printf("  %-40s %10.3f %10.3f\n", "median wall time, ms", f_med * 1e3, h_med * 1e3);
    std::printf("  %-40s %10.3f %10.3f\n", "fastest run, ms",
                *std::min_element(floor.seconds.begin(), floor.seconds.end()) * 1e3,
                *std::min_element(halvm.seconds.begin(), halvm.seconds.end()) * 1e3);
    std::printf("  %-40s %10s %10.3f\n", "ratio of medians, halvm / floor", "", h_med / f_med);
    std::printf("  %-40s %10s %10.3f\n", "median of the runs' paired ratios", "",
                median_paired_ratio(halvm.seconds, floor.seconds));
    std::printf("  %-40s %10ld %10ld\n", "median involuntary context switches", median(floor.preempted),
                median(halvm.preempted));
}

// The calls of one run of each, and the goals they are held to.
void check_calls(const Programs& p, const std::string& stdout_path, Verdict& v) {
    const auto f = count_calls(p.floor, stdout_path);
    const auto h = count_calls(p.halvm, stdout_path);
    // Without strace the goals can't be judged, so this counts as one missed goal and not as a
    // pass.
    if (!f || !h) {
        v.check(false, "call counts taken (strace is not installed)");
        return;
    }
    std::printf("  calls in one run, from strace\n");
    print_counts(*f, *h);
    v.check(h->keyboard_reads == kPolls && h->largest_keyboard_request == 1, "8,000 one-byte keyboard reads");
    v.check(h->terminal.calls == f->terminal.calls && h->stdout_file.calls == f->stdout_file.calls &&
                h->other_writes == 0,
            "no more write() calls than the floor");
    // Redirected frames are written to the file as whole text lines, not as short terminal
    // updates, so the limit applies only when stdout is the terminal.
    if (stdout_path.empty()) v.check(h->during_wait.largest <= kFrameByteGoal, "at most 12 bytes per frame");
}

struct Medians {
    double floor = 0;
    double halvm = 0;
};

// One way of running: stdout on the terminal, or redirected to a file.
bool bench_mode(const Programs& p, bool redirected, Medians& medians) {
    // An empty path stands for stdout on the terminal all the way down: record then reads no file,
    // and check_calls applies the frame limit.
    const std::string stdout_path = redirected ? scratch_path("stdout") : std::string();
    Samples floor;
    Samples halvm;
    PtyRunOptions how;
    how.stdout_path = stdout_path;
    measure_pair(p, how, floor, halvm);
    // Handed back to the caller because bench_start_up later subtracts its short runs from these
    // full ones.
    medians = {median(floor.seconds), median(halvm.seconds)};

    std::printf("\n%s (%d runs each, interleaved)\n",
                redirected ? "stdout redirected to a file, stdin on the pty" : "stdout on the terminal (pty)",
                p.runs);
    print_times(floor, halvm);
    std::printf("  %-40s %10zu %10zu\n", "bytes to the terminal per run", floor.terminal_bytes,
                halvm.terminal_bytes);
    // Compares the last run of each program, not every run. In terminal mode both stdout contents
    // are empty, so the second comparison holds trivially.
    const bool same_terminal = floor.terminal_output == halvm.terminal_output;
    const bool same_stdout = floor.stdout_contents == halvm.stdout_contents;
    std::printf("  %-40s %21s\n", "same bytes to the terminal", same_terminal ? "yes" : "NO");
    if (redirected)
        std::printf("  %-40s %21s (%zu bytes)\n", "same bytes in the stdout file", same_stdout ? "yes" : "NO",
                    halvm.stdout_contents.size());
    if (p.raw) print_raw(floor, halvm);

    Verdict v;
    v.check(floor.all_exited_zero && halvm.all_exited_zero, "every run exits with status 0");
    v.check(medians.halvm <= kRatioGoal * medians.floor, "halvm within 1.10x of the floor's median");
    v.check(same_terminal && same_stdout, "halvm sends what the floor sends");
    check_calls(p, stdout_path, v);
    // Removed only now because the traced runs in check_calls write to the same path.
    if (!stdout_path.empty()) ::unlink(stdout_path.c_str());
    return v.met;
}

// A key waiting at start ends both at the first poll: what is left is the
// start-up, the clear, the banner and the end step. Set against the full
// run it splits halvm's extra time into a fixed part and a part per tick.
void bench_start_up(const Programs& p, const Medians& full) {
    Samples floor;
    Samples halvm;
    PtyRunOptions how;
    // The floor returns from its wait as soon as a read gives one byte, so a key already typed
    // leaves a single poll and no frames.
    how.typed_before = "x";
    measure_pair(p, how, floor, halvm);
    const double f_med = median(floor.seconds);
    const double h_med = median(halvm.seconds);
    // With full medians of 20 and 22 ms and short ones of 1.0 and 1.4 ms, the fixed part is 0.4
    // ms. The other 1.6 ms spread over 8,000 polls is 200 ns a tick, and the fixed share is 0.2.
    const double fixed = h_med - f_med;
    const double per_tick = ((full.halvm - full.floor) - fixed) / kPolls;
    std::printf("\nended by a key waiting at start: start-up, banner, end (%d runs each)\n", p.runs);
    std::printf("  %-40s %10s %10s\n", "", "floor", "halvm");
    std::printf("  %-40s %10.3f %10.3f\n", "median wall time, ms", f_med * 1e3, h_med * 1e3);
    std::printf("  %-40s %10s %10.3f\n", "ratio of medians, halvm / floor", "", h_med / f_med);
    std::printf("  %-40s %21.3f\n", "halvm's extra fixed cost, ms", fixed * 1e3);
    std::printf("  %-40s %21.3f\n", "  share of the full run's extra time", fixed / (full.halvm - full.floor));
    std::printf("  %-40s %21.1f\n", "halvm's extra cost per tick, ns (rough)", per_tick * 1e9);
}

bool bench_memory(const Programs& p) {
    std::vector<long> baseline;
    std::vector<long> halvm;
    std::vector<long> floor;
    PtyRunOptions how;
    how.peak_memory = true;
    // Ten rounds whatever --runs says. The three programs take turns within each round, so a
    // change in the machine's state doesn't fall on one of them alone.
    for (int i = 0; i < 10; ++i) {
        how.argv = {p.open_terminal};
        baseline.push_back(run_on_fresh_pty(how).peak_rss_kib);
        how.argv = {p.floor};
        floor.push_back(run_on_fresh_pty(how).peak_rss_kib);
        how.argv = {p.halvm};
        halvm.push_back(run_on_fresh_pty(how).peak_rss_kib);
    }
    const long b = median(baseline);
    const long h = median(halvm);
    const double ratio = b > 0 ? double(h) / double(b) : 0.0;
    std::printf("\npeak resident memory at exit, VmHWM (median of 10 runs each)\n");
    std::printf("  %-40s %10ld KiB\n", "C program that only opens the terminal", b);
    std::printf("  %-40s %10ld KiB\n", "floor, full run", median(floor));
    std::printf("  %-40s %10ld KiB\n", "halvm, full run", h);
    std::printf("  %-40s %10.2f\n", "ratio halvm / C program", ratio);
    Verdict v;
    v.check(ratio <= kMemoryGoal, "peak RSS within 1.5x of the C program's");
    return v.met;
}

// The two highest CPUs this process may use, away from CPU 0 where much of
// the interrupt work lands; none when fewer than two are allowed.
void choose_cpus(Programs& p) {
    // Walks down from the highest CPU: the first allowed one goes to the drain thread, the next to
    // the program, and the loop stops. With CPUs 0 to 7 allowed, the drain thread gets 7 and the
    // program 6.
    cpu_set_t set;
    if (!p.pin || ::sched_getaffinity(0, sizeof set, &set) != 0) return;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && p.program_cpu < 0; --cpu) {
        if (!CPU_ISSET(cpu, &set)) continue;
        if (p.drain_cpu < 0)
            p.drain_cpu = cpu;
        else
            p.program_cpu = cpu;
    }
    // With one allowed CPU only the drain thread has been given a place. Taking it back leaves
    // both unpinned.
    if (p.program_cpu < 0) p.drain_cpu = -1;
}

// ---- The same full run on several terminals: bytes, calls, instructions,
// CPU time and allocations, halvm beside the floor. ----

struct TerminalCase {
    const char* term;
    int rows;
    int cols;
    bool background_erase;  // as its terminfo entry says
};

// The second entry covers a clear that must send the grid's blanks as spaces. In the last one the
// floor still draws a 25x80 grid, since it accepts neither 100 rows nor 300 columns, so only the
// terminal around the grid is larger.
constexpr TerminalCase kTerminals[] = {
    {"xterm-256color", 25, 80, true},
    {"screen", 25, 80, false},
    {"xterm-256color", 25, 40, true},
    {"xterm-256color", 50, 80, true},
    {"xterm-256color", 100, 300, true},
};

// Checked only where background erase is on. Without it the blanks of a 25x80 grid alone are 25 *
// 80 = 2,000 bytes, before any text or frame.
constexpr long kXtermByteGoal = 2000;
// An exact count, not a limit: 8,000 ticks give 800 frames, the clear and the end step add one
// each, and eight are left for the banner. A banner with another number of visible lines changes
// it.
constexpr int kTerminalWrites = 810;
constexpr double kInstructionGoal = 1.65;
constexpr double kCpuGoal = 1.05;

PtyRunOptions on(const TerminalCase& t) {
    PtyRunOptions how;
    how.term = t.term;
    how.rows = t.rows;
    how.cols = t.cols;
    // As xterm tells its child which terminal it is: its key modes go too.
    if (std::string_view(t.term).starts_with("xterm")) how.env.push_back("XTERM_VERSION=XTerm(379)");
    return how;
}

// Turns /build/whole_run_bench into /build/ plus the name, so the helper is found whatever the
// current directory is. readlink adds no terminating zero, which is why the path is built from the
// returned length. If the link can't be read, the bare name is returned.
std::string next_to_this_program(const char* name) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return name;
    std::string path(self, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + name;
}

// User-space instructions of one full run under callgrind, exact from run
// to run.
std::optional<long> instructions(const std::string& program, const TerminalCase& t) {
    const std::string valgrind = find_tool("valgrind");
    if (valgrind.empty()) return std::nullopt;
    const std::string out = scratch_path("callgrind");
    PtyRunOptions how = on(t);
    how.argv = {valgrind, "--tool=callgrind", "--callgrind-out-file=" + out, program};
    run_on_fresh_pty(how);
    const std::string log = slurp(out);
    ::unlink(out.c_str());
    const std::size_t at = log.find("\ntotals: ");
    // No totals line means callgrind did not finish its report, so there is no value rather than a
    // count of zero.
    if (at == std::string::npos) return std::nullopt;
    // Nine characters are skipped: the newline, "totals:" and the space. atol then reads digits up
    // to the end of the number.
    return std::atol(log.c_str() + at + 9);
}

// Heap allocations after the first screen operation, counted by a
// preloaded library.
std::optional<long> allocations_after_start(const std::string& program, const TerminalCase& t) {
    const std::string preload = next_to_this_program("alloc_preload.so");
    if (::access(preload.c_str(), R_OK) != 0) return std::nullopt;
    const std::string log = scratch_path("allocs");
    PtyRunOptions how = on(t);
    how.argv = {program};
    how.env.push_back("LD_PRELOAD=" + preload);
    how.env.push_back("HALVM_ALLOC_LOG=" + log);
    run_on_fresh_pty(how);
    const std::string count = slurp(log);
    ::unlink(log.c_str());
    // An empty log means no count was written, which must stay distinct from a written 0: zero is
    // the very result the goal asks for.
    if (count.empty()) return std::nullopt;
    return std::atol(count.c_str());
}

bool bench_terminal(const Programs& p, const TerminalCase& t) {
    std::printf("\nTERM=%s, %dx%d pty (%s)\n", t.term, t.cols, t.rows,
                t.background_erase ? "background-colour erase" : "no background-colour erase");
    Samples floor;
    Samples halvm;
    // Timing, strace, callgrind and the allocation count each get runs of their own, because each
    // tool would distort the figures of the others.
    measure_pair(p, on(t), floor, halvm);
    const auto f_calls = count_calls(p.floor, "", on(t));
    const auto h_calls = count_calls(p.halvm, "", on(t));
    const auto f_ins = instructions(p.floor, t);
    const auto h_ins = instructions(p.halvm, t);
    const auto h_allocs = allocations_after_start(p.halvm, t);
    const double f_cpu = median(floor.cpu_seconds);
    const double h_cpu = median(halvm.cpu_seconds);

    std::printf("  %-40s %10s %10s\n", "", "floor", "halvm");
    std::printf("  %-40s %10zu %10zu\n", "bytes to the terminal", floor.terminal_bytes, halvm.terminal_bytes);
    if (f_calls && h_calls) {
        std::printf("  %-40s %10d %10d\n", "write() calls to the terminal", f_calls->terminal.calls,
                    h_calls->terminal.calls);
        std::printf("  %-40s %10d %10d\n", "keyboard read() calls", f_calls->keyboard_reads,
                    h_calls->keyboard_reads);
        std::printf("  %-40s %10d %10d\n", "other read() calls", f_calls->other_reads, h_calls->other_reads);
    }
    if (f_ins && h_ins)
        std::printf("  %-40s %10ld %10ld  (%.2fx)\n", "user-space instructions (callgrind)", *f_ins, *h_ins,
                    double(*h_ins) / double(*f_ins));
    std::printf("  %-40s %10.3f %10.3f  (%.3fx)\n", "median CPU time, ms (user + system)", f_cpu * 1e3,
                h_cpu * 1e3, h_cpu / f_cpu);
    // Each pair ran back to back, so its ratio is free of what the shared
    // machine did between pairs; the two medians taken apart are not.
    const double paired_cpu = median_paired_ratio(halvm.cpu_seconds, floor.cpu_seconds);
    std::printf("  %-40s %21.3f\n", "  median of the runs' paired CPU ratios", paired_cpu);
    std::printf("  %-40s %10.3f %10.3f\n", "median wall time, ms", median(floor.seconds) * 1e3,
                median(halvm.seconds) * 1e3);
    if (h_allocs) std::printf("  %-40s %10s %10ld\n", "allocations after the first operation", "", *h_allocs);

    Verdict v;
    v.check(floor.all_exited_zero && halvm.all_exited_zero, "every run exits with status 0");
    v.check(floor.terminal_output == halvm.terminal_output, "halvm sends what the floor sends");
    if (t.background_erase)
        v.check(static_cast<long>(halvm.terminal_bytes) <= kXtermByteGoal, "at most 2,000 bytes to the terminal");
    // A count that could not be taken fails its goal, here and in the checks below, so a machine
    // without the tools can't report success.
    v.check(h_calls && h_calls->terminal.calls == kTerminalWrites && h_calls->other_writes == 0,
            "810 write() calls to the terminal, none elsewhere");
    v.check(h_calls && h_calls->keyboard_reads == kPolls && h_calls->largest_keyboard_request == 1,
            "8,000 one-byte keyboard reads");
    v.check(f_ins && h_ins && double(*h_ins) <= kInstructionGoal * double(*f_ins),
            "instructions at most 1.65x the floor's (callgrind)");
    v.check(paired_cpu <= kCpuGoal, "CPU time within 1.05x of the floor's (paired runs)");
    v.check(h_allocs && *h_allocs == 0, "no allocation after the first operation");
    return v.met;
}


// Anything not recognised as an option is taken as a path, so a mistyped option, or --runs with
// nothing after it, upsets the count of three and brings up the usage text. A value for --runs
// that is not a number reads as 0 and becomes 1.
bool parse_args(int argc, char** argv, Programs& p) {
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            p.runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--no-pin")
            p.pin = false;
        else if (a == "--raw")
            p.raw = true;
        else
            paths.push_back(a);
    }
    if (paths.size() != 3) return false;
    p.halvm = paths[0];
    p.floor = paths[1];
    p.open_terminal = paths[2];
    return true;
}

}  // namespace

}  // namespace halvm::bench

// Exit status 2 is for wrong arguments, 1 for a missed goal and 0 when all are met, so a script
// can tell a bad call from a slow build.
int main(int argc, char** argv) {
    using namespace halvm::bench;
    Programs p;
    if (!parse_args(argc, argv, p)) {
        std::fprintf(stderr, "usage: %s [--runs N] [--raw] [--no-pin] HALVM FLOOR OPEN_TERMINAL\n", argv[0]);
        return 2;
    }
    // Must come before the first measurement, which copies the chosen CPUs into its run options.
    choose_cpus(p);
    std::printf("halvm against its system-call floor, on a 25x80 pty\n");
    if (p.program_cpu >= 0)
        std::printf("program on CPU %d, drain thread on CPU %d\n", p.program_cpu, p.drain_cpu);
    Medians on_terminal;
    Medians redirected;
    bool met = bench_mode(p, false, on_terminal);
    // The call stands before "&& met" so that it runs even after an earlier miss; the other way
    // round, one missed goal would skip the rest of the report.
    met = bench_mode(p, true, redirected) && met;
    // Given the terminal medians, not the redirected ones, because its own runs also have stdout
    // on the terminal. It sets no goal, so it has no say in the exit status.
    bench_start_up(p, on_terminal);
    met = bench_memory(p) && met;
    for (const TerminalCase& t : kTerminals) met = bench_terminal(p, t) && met;
    std::printf("\n%s\n", met ? "all goals met" : "some goals MISSED");
    return met ? 0 : 1;
}
