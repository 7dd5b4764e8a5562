// The fault matrix: halvm (or the fault probe, which runs the same wait
// with a fault put in) on a pty, disturbed one way per row. Whatever the
// disturbance, the same checks follow: the expected exit status or signal,
// the terminal's settings as they were before, the cursor shown, the
// attributes as they were before, and the keys left in the queue that
// should be. A sanitizer's report would show as a wrong status: it ends the
// run with 1.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "console/posix/environment.h"
#include "console/terminal/take_over.h"
#include "tests/e2e/pty_harness.h"

namespace halvm::test {
namespace {

using namespace std::chrono_literals;

// Files a row may use, made fresh for each row.
struct Scratch {
    TempFile out;    // redirected stdout, when a row redirects it
    TempFile in;     // redirected stdin, holding "x"
    TempFile ready;  // where the probe says it holds
    TempFile writes; // the probe's count of stdout writes
    TempFile give_backs;  // what each of the probe's give-backs found and did
    Scratch() : in("x") {}
    ~Scratch() {
        for (const char* suffix : {".stops", ".tmp"}) ::unlink((ready.path() + suffix).c_str());
    }
    std::string stops() const { return read_file(ready.path() + ".stops"); }
};

// ---- what the expected output looks like ----

std::string frames_as_lines() {
    std::string s;
    for (int lap = 0; lap < 100; ++lap)
        for (const char* f : {"[|]", "[/]", "[-]", "[\\]", "[|]", "[/]", "[-]", "[\\]"}) s += std::string(f) + "\r\n";
    return s;
}

// A fatal-error report's text; only the address varies from build to build.
bool is_report_line(const std::string& text, const std::string& message) {
    static const std::regex address(" in module HALVM    at address [0-9A-F]{4}:[0-9A-F]{4}");
    return text.starts_with(message) && std::regex_match(text.substr(message.size()), address);
}

// CR LF, the report's text, CR LF: the whole of what a report writes.
bool is_report(const std::string& text, const std::string& message) {
    return text.size() > 4 && text.starts_with("\r\n") && text.ends_with("\r\n") &&
           is_report_line(text.substr(2, text.size() - 4), message);
}

std::string without_trailing_blanks(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::size_t count_of(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

// The key modes halvm switches on with its first screen operation (xterm's
// for the harness's xterm, kitty's for TERM=xterm-kitty) must be given back on
// every way out: never switched twice, never given back unswitched, off at
// the end. Empty when they are; else what went wrong.
constexpr std::string_view kXtermModesOn = "\x1b[?1036;1039s\x1b[?1036;1039h";
constexpr std::string_view kXtermModesOff = "\x1b[?1036;1039r";
constexpr std::string_view kKittyModesOn = "\x1b[>1u";
constexpr std::string_view kKittyModesOff = "\x1b[<u";

std::string key_modes_fault(const std::string& output) {
    struct Token {
        std::string_view bytes;
        int family;
        bool on;
    };
    const Token tokens[] = {
        {kXtermModesOn, 0, true},
        {kXtermModesOff, 0, false},
        {kKittyModesOn, 1, true},
        {kKittyModesOff, 1, false},
    };
    bool on[2] = {false, false};
    for (std::size_t at = 0; at < output.size(); ++at) {
        for (const Token& t : tokens) {
            if (output.compare(at, t.bytes.size(), t.bytes) != 0) continue;
            if (on[t.family] == t.on) return t.on ? "switched on twice" : "given back unswitched";
            on[t.family] = t.on;
        }
    }
    return on[0] || on[1] ? "left switched on" : "";
}

// 4095 bytes: all that a pty queues for a program that has not started;
// beyond, a line-mode queue drops what is typed. Varied, so that a lost or
// reordered byte shows.
std::string burst() {
    std::string s;
    while (s.size() < 4095) s += "abcdefghijklmnopqrstuvwxyz0123456789"[s.size() % 36];
    return s;
}

// ---- driving a held probe ----

// Waits until the probe holds for the `n`th time; its process id, or -1.
pid_t held(const Scratch& s, int n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangGuardMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int holds = 0;
        int pid = 0;
        if (std::sscanf(read_file(s.ready.path()).c_str(), "%d %d", &holds, &pid) == 2 && holds >= n) return pid;
        std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << "the probe never held a " << n << ". time";
    return -1;
}

void send_when_held(const Scratch& s, int sig) {
    const pid_t pid = held(s, 1);
    if (pid > 0) ::kill(pid, sig);
}

template <int Sig>
void send(pid_t, int, const Scratch& s) {
    send_when_held(s, Sig);
}

// The real-time signals are numbered at run time.
void send_rtmin(pid_t, int, const Scratch& s) { send_when_held(s, SIGRTMIN); }
void send_rtmax(pid_t, int, const Scratch& s) { send_when_held(s, SIGRTMAX); }

// A signal that is ignored ends nothing: a key then ends the wait.
template <int Sig>
void send_then_a_key(pid_t, int master, const Scratch& s) {
    send_when_held(s, Sig);
    type_keys(master, "k");
}

// A key in two pieces: the first when the probe holds at its first poll,
// the second once it holds at the next, so each poll read one piece.
template <const char* First, const char* Second>
void type_in_two_pieces(pid_t, int master, const Scratch& s) {
    if (held(s, 1) < 0) return;
    type_keys(master, First);
    if (held(s, 2) < 0) return;
    type_keys(master, Second);
}

bool wait_for_file(const std::string& path, const std::string& want) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangGuardMs);
    while (read_file(path) != want) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// ---- the rows ----

using Setup = void (*)(PtyOptions&, const Scratch&);
using During = void (*)(pid_t, int master, const Scratch&);
using Check = void (*)(const PtyResult&, const Scratch&);

struct Ending {
    int exit_code;
    int signal;
};
constexpr Ending exits0{0, 0};
constexpr Ending killed(int sig) { return {-1, sig}; }

struct Row {
    const char* disturbance;
    Setup setup;
    During during;
    Ending ending;
    std::string left;  // in the input queue afterwards
    Check check;
};

void probe(PtyOptions& o, std::vector<std::string> args) {
    o.program = binary("halvm-fault-probe");
    o.args = std::move(args);
}

void held_probe(PtyOptions& o, const Scratch& s) { probe(o, {"--hold-at", "5", "--ready", s.ready.path()}); }

// Holds at polls 5 and 6.
void held_twice(PtyOptions& o, const Scratch& s) {
    probe(o, {"--hold-at", "5", "--hold-at", "6", "--ready", s.ready.path()});
}

// Standard input a pipe that never brings a byte: the first poll waits in
// its read, there the probe holds, and the display still hides the cursor.
void held_on_idle_stdin(PtyOptions& o, const Scratch& s) {
    probe(o, {"--stdin-idle-pipe", "--hold-at", "1", "--ready", s.ready.path()});
}

constexpr char kCtrlUpHead[] = "\x1b[1;5";
constexpr char kCtrlUpTail[] = "A";
constexpr char kEAcuteHead[] = "\xc3";
constexpr char kEAcuteTail[] = "\xa9";

void in_utf8(PtyOptions& o) { o.env = {{"LC_ALL", "C.UTF-8"}}; }

// What the shell left on the terminal: attributes, and the cursor elsewhere.
constexpr const char* kShellState = "\x1b[1;31;44m\x1b[20;5H";
void held_probe_in_kitty(PtyOptions& o, const Scratch& s) {
    held_probe(o, s);
    o.env = {{"TERM", "xterm-kitty"}};
}

// Switched on with the first operation and given back, here or by a handler.
void key_modes_switched(const PtyResult& r, std::string_view on) {
    EXPECT_NE(r.output.find(on), std::string::npos) << "key modes never switched on";
}


void expect_cursor(const PtyResult& r, int row, int col) {
    EXPECT_EQ(r.screen.cursor_row, row);
    EXPECT_EQ(r.screen.cursor_col, col);
}

void expect_banner_on_screen(const PtyResult& r) {
    EXPECT_EQ(r.screen.row_text(1).substr(0, 25), "Press any key to abort...");
    EXPECT_EQ(r.screen.row_text(15).substr(27, 24), expected_banner()[14].substr(27));
}

// Ended at lap 1, tick 1 or 5, before any frame: cursor at the marker.
void ended_at_the_marker(const PtyResult& r, const Scratch&) {
    expect_banner_on_screen(r);
    expect_cursor(r, 3, 37);
    EXPECT_EQ(r.screen.row_text(3).substr(36, 3), "   ");
}

void kitty_flags_pushed_and_popped(const PtyResult& r, const Scratch& s) {
    key_modes_switched(r, "\x1b[>1u");
    ended_at_the_marker(r, s);
}

// Ran the whole count: the last frame shows, the cursor below it.
void ran_the_whole_count(const PtyResult& r, const Scratch&) {
    expect_banner_on_screen(r);
    EXPECT_EQ(r.screen.row_text(3).substr(36, 3), "[\\]");
    expect_cursor(r, 4, 1);
}

// The grid is drawn as far as the terminal reaches; the end puts the
// cursor as near the console's as it can.
void only_the_top_left_cell(const PtyResult& r, const Scratch&) {
    EXPECT_EQ(r.screen.cell(1, 1).text, "P");
    expect_cursor(r, 1, 1);
}

// The text went to stdout (nowhere), never onto the terminal, which shows
// only the clear.
void nothing_but_the_clear(const PtyResult& r, const Scratch&) {
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(r.screen.row_text(row), std::string(80, ' ')) << "row " << row;
    EXPECT_EQ(count_of(r.output, "\x1b[2J"), 1u);
}

// The pty turns each LF into CR LF on the way out.
std::string as_the_pty_sends(const std::string& text) {
    std::string s;
    for (char c : text) s += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return s;
}

void plain_lines_only(const PtyResult& r, const Scratch&) {
    EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << "a dumb terminal got a control sequence";
    EXPECT_TRUE(r.output == as_the_pty_sends(banner_as_lines() + frames_as_lines()));
}

void file_holds_banner_and_frames(const PtyResult& r, const Scratch& s) {
    EXPECT_TRUE(s.out.contents() == banner_as_lines() + frames_as_lines());
    nothing_but_the_clear(r, s);
}

void file_holds_banner(const PtyResult& r, const Scratch& s) {
    EXPECT_EQ(s.out.contents(), banner_as_lines());
    nothing_but_the_clear(r, s);
}

// After a signal the screen was drawn again, whole: the banner went out twice.
void drawn_again(const PtyResult& r, const Scratch& s) {
    EXPECT_EQ(count_of(r.output, "Press any key to abort..."), 2u);
    ran_the_whole_count(r, s);
}

// The end bytes with the console's cursor at the marker: attributes and
// cursor given back, the cursor put at the marker and shown.
const std::string kEndAtMarker = std::string(kPlainTakeOver.give_back()) + "\x1b[3;37H\x1b[?25h";

// The stop handed the terminal back (cursor shown, settings as found, the
// shell saw them so) before the screen was drawn again.
void stopped_then_went_on(const PtyResult& r, const Scratch& s) {
    EXPECT_EQ(s.stops(), "restored\n");
    const std::size_t shown = r.output.find(kEndAtMarker);
    ASSERT_NE(shown, std::string::npos);
    EXPECT_NE(r.output.find("Press any key to abort...", shown), std::string::npos) << "no redraw";
    ended_at_the_marker(r, s);
    EXPECT_EQ(r.screen.row_text(16), std::string(80, ' ')) << "a key was echoed";
}

// The session leader of a pty has an orphaned process group: the kernel
// drops its stop, and the hand-back is followed at once by a redraw.
void stop_dropped(const PtyResult& r, const Scratch& s) {
    EXPECT_FALSE(r.stopped);
    EXPECT_NE(r.output.find(kEndAtMarker), std::string::npos) << "not handed back";
    drawn_again(r, s);
}

void report_on_row_4(const PtyResult& r, const Scratch&) {
    const std::string row = without_trailing_blanks(r.screen.row_text(4));
    EXPECT_TRUE(is_report_line(row, "Disk not ready")) << row;
    EXPECT_EQ(r.output.find("Hit any key"), std::string::npos) << "stdin is redirected: no prompt";
}

void report_after_banner_in_file(const PtyResult&, const Scratch& s) {
    const std::string out = s.out.contents();
    ASSERT_TRUE(out.starts_with(banner_as_lines())) << out;
    EXPECT_TRUE(is_report(out.substr(banner_as_lines().size()), "Device I/O error")) << out;
}

void only_the_report_in_file(const PtyResult&, const Scratch& s) {
    EXPECT_TRUE(is_report(s.out.contents(), "Device fault")) << s.out.contents();
}

void report_tried_once(const PtyResult&, const Scratch& s) {
    EXPECT_EQ(s.out.contents(), "");
    EXPECT_EQ(s.writes.contents(), "2\n") << "the line, then the report once";
}

void the_prompt(const PtyResult& r, const Scratch&) {
    const std::string report = without_trailing_blanks(r.screen.row_text(17));
    EXPECT_TRUE(is_report_line(report, "Illegal function call")) << report;
    EXPECT_EQ(r.screen.row_text(19).substr(0, 32), "Hit any key to return to system ");
    for (int row = 20; row <= 25; ++row) EXPECT_EQ(r.screen.row_text(row), std::string(80, ' ')) << "echo on " << row;
    expect_cursor(r, 20, 1);
}

// The fault probe notes each of its give-backs, those of its signal
// handlers too, for a failure to show.
void watch_give_backs(PtyOptions& o, const Scratch& s) {
    if (o.program != binary("halvm-fault-probe")) return;
    o.args.push_back("--give-backs");
    o.args.push_back(s.give_backs.path());
}

// All a failed check of the terminal's state can say about the run: how it
// ended, the last bytes it sent, and what each give-back found and did.
std::string what_happened(const PtyResult& r, const Scratch& s) {
    const std::size_t tail = std::min<std::size_t>(r.output.size(), 160);
    return "exit " + std::to_string(r.exit_code) + ", signal " + std::to_string(r.term_signal) +
           (r.stopped ? ", seen stopped" : "") + "; " + std::to_string(r.output.size()) + " bytes sent, ending " +
           ::testing::PrintToString(r.output.substr(r.output.size() - tail)) + "; give-backs: " +
           ::testing::PrintToString(s.give_backs.contents());
}

// What every row checks, whatever the way out.
void expect_terminal_as_found(const PtyResult& r, const Scratch& s) {
    EXPECT_TRUE(same_termios(r.before, r.after)) << "terminal settings not as found; " << what_happened(r, s);
    EXPECT_TRUE(r.screen.cursor_visible) << "cursor left hidden; " << what_happened(r, s);
    EXPECT_TRUE(r.screen.pen == r.pen_before) << "attributes not as found; " << what_happened(r, s);
    EXPECT_EQ(key_modes_fault(r.output), "") << what_happened(r, s);
}

const std::vector<Row>& rows() {
    static const std::string kBurst = burst();
    static const std::vector<Row> table = {
        // ---- ordinary ends ----
        {"nothing: the count runs out",
         [](PtyOptions&, const Scratch&) {}, nullptr, exits0, "",
         [](const PtyResult& r, const Scratch& s) {
             key_modes_switched(r, "\x1b[?1036;1039s\x1b[?1036;1039h");
             ran_the_whole_count(r, s);
         }},
        {"a key typed before start",
         [](PtyOptions& o, const Scratch&) { o.typed_before = "q"; }, nullptr, exits0, "", ended_at_the_marker},
        {"a burst typed before start: one key taken",
         [](PtyOptions& o, const Scratch&) { o.typed_before = kBurst; }, nullptr, exits0, kBurst.substr(1), ended_at_the_marker},

        // ---- odd set-ups ----
        {"stdin closed",
         [](PtyOptions& o, const Scratch&) { o.stdin_closed = true; }, nullptr, exits0, "", ended_at_the_marker},
        {"stdout closed",
         [](PtyOptions& o, const Scratch&) { o.stdout_closed = true; }, nullptr, exits0, "", nothing_but_the_clear},
        {"stdin closed, stdout a file",
         [](PtyOptions& o, const Scratch& s) { o.stdin_closed = true; o.stdout_path = s.out.path(); },
         nullptr, exits0, "", file_holds_banner},
        {"a file-size limit of 0: the writes fail (EFBIG) and are ignored",
         [](PtyOptions& o, const Scratch& s) {
             o.program = "/bin/sh";
             o.args = {"-c", "ulimit -f 0; exec \"$0\"", binary("halvm")};
             o.stdout_path = s.out.path();
         },
         nullptr, exits0, "", [](const PtyResult& r, const Scratch& s) {
             EXPECT_EQ(s.out.contents(), "");
             nothing_but_the_clear(r, s);
         }},
        {"stdout /dev/full",
         [](PtyOptions& o, const Scratch&) { o.stdout_path = "/dev/full"; }, nullptr, exits0, "", nothing_but_the_clear},
        {"stdout a pipe whose reader has gone",
         [](PtyOptions& o, const Scratch&) { probe(o, {"--stdout-gone-pipe"}); }, nullptr, exits0, "", nothing_but_the_clear},
        {"stdin a directory",
         [](PtyOptions& o, const Scratch&) { o.stdin_path = "/"; }, nullptr, exits0, "", ended_at_the_marker},
        {"stdin /dev/zero",
         [](PtyOptions& o, const Scratch&) { o.stdin_path = "/dev/zero"; }, nullptr, exits0, "", ended_at_the_marker},
        {"stdout a file, no controlling terminal",
         [](PtyOptions& o, const Scratch& s) { o.stdout_path = s.out.path(); o.no_controlling_tty = true; },
         nullptr, exits0, "", file_holds_banner_and_frames},
        {"stdin and stdout both redirected",
         [](PtyOptions& o, const Scratch& s) { o.stdin_path = s.in.path(); o.stdout_path = s.out.path(); },
         nullptr, exits0, "", file_holds_banner},
        {"TERM unset",
         [](PtyOptions& o, const Scratch&) { o.unset_env = {"TERM"}; }, nullptr, exits0, "", plain_lines_only},
        {"TERM dumb",
         [](PtyOptions& o, const Scratch&) { o.env = {{"TERM", "dumb"}}; }, nullptr, exits0, "", plain_lines_only},
        {"a 1x1 terminal",
         [](PtyOptions& o, const Scratch&) { o.rows = 1; o.cols = 1; }, nullptr, exits0, "", only_the_top_left_cell},
        {"a 300x100 terminal",
         [](PtyOptions& o, const Scratch&) { o.rows = 100; o.cols = 300; }, nullptr, exits0, "", ran_the_whole_count},

        // ---- signals, sent while the probe holds at tick 5 ----
        {"resized during the wait",
         held_probe,
         [](pid_t, int master, const Scratch& s) {
             if (held(s, 1) < 0) return;
             winsize ws{};
             ws.ws_row = 30;
             ws.ws_col = 100;
             ::ioctl(master, TIOCSWINSZ, &ws);
         },
         exits0, "", drawn_again},
        {"SIGTERM", held_probe, send<SIGTERM>, killed(SIGTERM), "", ended_at_the_marker},
        {"SIGHUP",  held_probe, send<SIGHUP>,  killed(SIGHUP),  "", ended_at_the_marker},
        {"SIGINT",  held_probe, send<SIGINT>,  killed(SIGINT),  "", ended_at_the_marker},
        {"SIGQUIT", held_probe, send<SIGQUIT>, killed(SIGQUIT), "", ended_at_the_marker},
        {"SIGSEGV", held_probe, send<SIGSEGV>, killed(SIGSEGV), "", ended_at_the_marker},
        {"SIGBUS",  held_probe, send<SIGBUS>,  killed(SIGBUS),  "", ended_at_the_marker},
        {"SIGFPE",  held_probe, send<SIGFPE>,  killed(SIGFPE),  "", ended_at_the_marker},
        {"SIGILL",  held_probe, send<SIGILL>,  killed(SIGILL),  "", ended_at_the_marker},
        {"SIGABRT", held_probe, send<SIGABRT>, killed(SIGABRT), "", ended_at_the_marker},
        // Every other signal whose default action ends the process.
        {"SIGUSR1",   held_probe, send<SIGUSR1>,   killed(SIGUSR1),   "", ended_at_the_marker},
        {"SIGUSR2",   held_probe, send<SIGUSR2>,   killed(SIGUSR2),   "", ended_at_the_marker},
        {"SIGALRM",   held_probe, send<SIGALRM>,   killed(SIGALRM),   "", ended_at_the_marker},
        {"SIGVTALRM", held_probe, send<SIGVTALRM>, killed(SIGVTALRM), "", ended_at_the_marker},
        {"SIGPROF",   held_probe, send<SIGPROF>,   killed(SIGPROF),   "", ended_at_the_marker},
        {"SIGIO",     held_probe, send<SIGIO>,     killed(SIGIO),     "", ended_at_the_marker},
        {"SIGXCPU",   held_probe, send<SIGXCPU>,   killed(SIGXCPU),   "", ended_at_the_marker},
        {"SIGSYS",    held_probe, send<SIGSYS>,    killed(SIGSYS),    "", ended_at_the_marker},
        {"SIGTRAP",   held_probe, send<SIGTRAP>,   killed(SIGTRAP),   "", ended_at_the_marker},
        {"SIGSTKFLT", held_probe, send<SIGSTKFLT>, killed(SIGSTKFLT), "", ended_at_the_marker},
        {"SIGPWR",    held_probe, send<SIGPWR>,    killed(SIGPWR),    "", ended_at_the_marker},
        {"SIGRTMIN",  held_probe, send_rtmin,      killed(SIGRTMIN),  "", ended_at_the_marker},
        {"SIGRTMAX",  held_probe, send_rtmax,      killed(SIGRTMAX),  "", ended_at_the_marker},
        // Ignored on purpose: the write that meets them fails instead.
        {"SIGPIPE sent, then a key", held_probe, send_then_a_key<SIGPIPE>, exits0, "", ended_at_the_marker},
        {"SIGXFSZ sent, then a key", held_probe, send_then_a_key<SIGXFSZ>, exits0, "", ended_at_the_marker},
        // With standard input redirected only the display is given back.
        {"SIGTERM, stdin redirected", held_on_idle_stdin, send<SIGTERM>, killed(SIGTERM), "", ended_at_the_marker},
        {"SIGUSR1, stdin redirected", held_on_idle_stdin, send<SIGUSR1>, killed(SIGUSR1), "", ended_at_the_marker},
        {"SIGALRM, stdin redirected", held_on_idle_stdin, send<SIGALRM>, killed(SIGALRM), "", ended_at_the_marker},
        {"SIGSEGV, stdin redirected", held_on_idle_stdin, send<SIGSEGV>, killed(SIGSEGV), "", ended_at_the_marker},
        // The shell's attributes and cursor, given back on the way out.
        {"attributes set before start, then a key",
         [](PtyOptions& o, const Scratch&) { o.shown_before = kShellState; o.typed_before = "q"; },
         nullptr, exits0, "", ended_at_the_marker},
        {"attributes set before start, then SIGTERM",
         [](PtyOptions& o, const Scratch& s) { held_probe(o, s); o.shown_before = kShellState; },
         send<SIGTERM>, killed(SIGTERM), "", ended_at_the_marker},
        {"SIGTERM, TERM naming kitty", held_probe_in_kitty, send<SIGTERM>, killed(SIGTERM), "",
         kitty_flags_pushed_and_popped},
        {"SIGSEGV, TERM naming kitty", held_probe_in_kitty, send<SIGSEGV>, killed(SIGSEGV), "",
         kitty_flags_pushed_and_popped},
        {"SIGTSTP under a shell, fg, then a key",
         [](PtyOptions& o, const Scratch& s) {
             probe(o, {"--job", "--hold-at", "5", "--hold-at", "6", "--ready", s.ready.path()});
         },
         [](pid_t, int master, const Scratch& s) {
             send_when_held(s, SIGTSTP);
             ASSERT_TRUE(wait_for_file(s.ready.path() + ".stops", "restored\n")) << s.stops();
             if (held(s, 2) > 0) type_keys(master, "k");
         },
         exits0, "", stopped_then_went_on},
        {"SIGTSTP where the kernel drops the stop",
         held_probe, send<SIGTSTP>, exits0, "", stop_dropped},
        {"SIGTSTP dropped, attributes set before start: saved again after the hand-back",
         [](PtyOptions& o, const Scratch& s) { held_probe(o, s); o.shown_before = kShellState; },
         send<SIGTSTP>, exits0, "", stop_dropped},
        {"SIGCONT with no stop: redrawn, and nothing saved over the shell's state",
         [](PtyOptions& o, const Scratch& s) { held_probe(o, s); o.shown_before = kShellState; },
         send<SIGCONT>, exits0, "", drawn_again},
        {"SIGTSTP where the kernel drops the stop, TERM naming kitty",
         held_probe_in_kitty, send<SIGTSTP>, exits0, "",
         [](const PtyResult& r, const Scratch& s) {
             EXPECT_EQ(count_of(r.output, "\x1b[>1u"), 2u) << "pushed again after the hand-back";
             stop_dropped(r, s);
         }},
        {"SIGHUP ignored by the parent (nohup), then a key",
         [](PtyOptions& o, const Scratch& s) {
             o.program = "/bin/sh";
             o.args = {"-c", "trap '' HUP; exec \"$0\" --hold-at 5 --ready \"$1\"", binary("halvm-fault-probe"),
                       s.ready.path()};
         },
         [](pid_t, int master, const Scratch& s) {
             const pid_t pid = held(s, 1);
             if (pid < 0) return;
             ::kill(pid, SIGHUP);
             type_keys(master, "k");
         },
         exits0, "", ended_at_the_marker},

        // ---- keys that come in pieces ----
        {"Ctrl+Up in two reads: dropped whole, the count runs out",
         held_twice, type_in_two_pieces<kCtrlUpHead, kCtrlUpTail>, exits0, "", ran_the_whole_count},
        {"half a Ctrl+Up when the count runs out: read, and so gone",
         held_probe,
         [](pid_t, int master, const Scratch& s) {
             if (held(s, 1) > 0) type_keys(master, kCtrlUpHead);
         },
         exits0, "", ran_the_whole_count},
        {"é in two reads (UTF-8): one key",
         [](PtyOptions& o, const Scratch& s) { held_twice(o, s); in_utf8(o); },
         type_in_two_pieces<kEAcuteHead, kEAcuteTail>, exits0, "", ended_at_the_marker},
        {"a cut-off character typed ahead (UTF-8): its lead byte ends the wait, the byte read behind it is gone",
         [](PtyOptions& o, const Scratch&) { in_utf8(o); o.typed_before = "\xc3z!"; },
         nullptr, exits0, "!", ended_at_the_marker},

        // ---- failed reads and writes, through the probe's seam ----
        {"keyboard read fails: hang-up",
         [](PtyOptions& o, const Scratch&) { probe(o, {"--fail-read", "EIO"}); }, nullptr, exits0, "", ended_at_the_marker},
        {"device error reading stdin: report on screen",
         [](PtyOptions& o, const Scratch& s) { probe(o, {"--fail-read", "ENOMEDIUM"}); o.stdin_path = s.in.path(); },
         nullptr, exits0, "", report_on_row_4},
        {"device error reading stdin: report to stdout's file",
         [](PtyOptions& o, const Scratch& s) {
             probe(o, {"--fail-read", "EIO"});
             o.stdin_path = s.in.path();
             o.stdout_path = s.out.path();
         },
         nullptr, exits0, "", report_after_banner_in_file},
        {"device error writing stdout, once",
         [](PtyOptions& o, const Scratch& s) { probe(o, {"--fail-write", "EIO", "--failures", "1"}); o.stdout_path = s.out.path(); },
         nullptr, exits0, "", only_the_report_in_file},
        {"device error writing stdout, always",
         [](PtyOptions& o, const Scratch& s) {
             probe(o, {"--fail-write", "EIO", "--count-writes", s.writes.path()});
             o.stdout_path = s.out.path();
         },
         nullptr, exits0, "", report_tried_once},
        {"stdout not ready (EAGAIN)",
         [](PtyOptions& o, const Scratch& s) { probe(o, {"--fail-write", "EAGAIN", "--failures", "3"}); o.stdout_path = s.out.path(); },
         nullptr, exits0, "", file_holds_banner_and_frames},

        // ---- a run-time error with both streams on the terminal ----
        {"run-time error: Hit any key, waiting keys discarded",
         [](PtyOptions& o, const Scratch&) {
             probe(o, {"--off-screen-at", "1"});
             o.typed_before = "abc";
             o.tell_where = true;
         },
         [](pid_t pid, int master, const Scratch&) {
             if (wait_until_waiting_for_input(pid, kHangGuardMs)) type_keys(master, "z");
         },
         exits0, "", the_prompt},
    };
    return table;
}

// gtest prints a failed case's row by its disturbance.
void PrintTo(const Row& row, std::ostream* os) { *os << row.disturbance; }

// A row's disturbance as a test name: letters and digits, the rest one
// underscore.
std::string row_name(const ::testing::TestParamInfo<Row>& info) {
    std::string name;
    for (const char* c = info.param.disturbance; *c != '\0'; ++c) {
        const auto ch = static_cast<unsigned char>(*c);
        if (std::isalnum(ch) != 0 && ch < 0x80)
            name += static_cast<char>(ch);
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

// One case a row, so that each can be run and named alone.
class FaultMatrixRow : public ::testing::TestWithParam<Row> {
protected:
    // Crash signals are sent on purpose here: no core files.
    static void SetUpTestSuite() {
        ::getrlimit(RLIMIT_CORE, &saved_core_);
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
    }
    static void TearDownTestSuite() { ::setrlimit(RLIMIT_CORE, &saved_core_); }

private:
    static rlimit saved_core_;
};
rlimit FaultMatrixRow::saved_core_{};

TEST_P(FaultMatrixRow, HandsTheTerminalBack) {
    const Row& row = GetParam();
    Scratch scratch;
    PtyOptions options;
    options.program = binary("halvm");
    row.setup(options, scratch);
    watch_give_backs(options, scratch);
    if (row.during != nullptr)
        options.during = [&row, &scratch](pid_t pid, int master) { row.during(pid, master, scratch); };
    const PtyResult r = run_on_pty(options);

    ASSERT_FALSE(r.timed_out) << "still running at the time-out";
    EXPECT_EQ(r.exit_code, row.ending.exit_code);
    EXPECT_EQ(r.term_signal, row.ending.signal);
    expect_terminal_as_found(r, scratch);
    EXPECT_TRUE(r.left_in_queue == row.left)
        << "left in the queue: " << r.left_in_queue.size() << " bytes, want " << row.left.size();
    if (row.check != nullptr) row.check(r, scratch);
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, FaultMatrixRow, ::testing::ValuesIn(rows()), row_name);

// ---- a stop, and a signal waiting the moment the job goes on ----

// The stop hands the terminal back; the signal that is there as soon as the
// job goes on, before the console has taken the terminal again, finds
// nothing more to give back than the keyboard. Once the end bytes, once the
// modes on and once off.
TEST(FaultMatrix, ASignalRightAfterAContinueGivesNothingBackTwice) {
    struct Case {
        const char* term;
        const char* sig;
        int signal;
        std::string_view modes_on;
        std::string_view modes_off;
    };
    const Case cases[] = {
        {"xterm-kitty", "TERM", SIGTERM, kKittyModesOn, kKittyModesOff},
        {"xterm", "TERM", SIGTERM, kXtermModesOn, kXtermModesOff},
        {"xterm-kitty", "HUP", SIGHUP, kKittyModesOn, kKittyModesOff},
        {"xterm", "INT", SIGINT, kXtermModesOn, kXtermModesOff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + ", SIG" + c.sig);
        Scratch s;
        PtyOptions o;
        probe(o, {"--job", "--while-stopped", c.sig, "--hold-at", "5", "--ready", s.ready.path()});
        o.env = {{"TERM", c.term}};
        o.shown_before = kShellState;
        o.during = [&s](pid_t, int) { send_when_held(s, SIGTSTP); };
        watch_give_backs(o, s);
        const PtyResult r = run_on_pty(o);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.term_signal, c.signal);
        EXPECT_EQ(s.stops(), "restored\n");
        expect_terminal_as_found(r, s);
        EXPECT_EQ(count_of(r.output, std::string(c.modes_on)), 1u);
        EXPECT_EQ(count_of(r.output, std::string(c.modes_off)), 1u);
        EXPECT_EQ(count_of(r.output, std::string(kEndAtMarker)), 1u) << "end bytes not given back once";
    }
}

// ---- a signal inside the first screen write ----

// A terminal the first write goes to: TERM, and urxvt's COLORTERM where
// it is set (with no other terminal's entry beside it).
struct FirstWriteTerminal {
    const char* term;
    std::string_view modes_on;
    const char* colorterm = nullptr;

    void tell(PtyOptions& o) const {
        o.env = {{"TERM", term}};
        if (colorterm == nullptr) return;
        o.env.emplace_back("COLORTERM", colorterm);
        o.unset_env.push_back("XTERM_VERSION");
    }
    TakeOver take_over() const {
        const std::string term_entry = std::string("TERM=") + term;
        const std::string colorterm_entry = std::string("COLORTERM=") + (colorterm ? colorterm : "");
        const char* const env[] = {term_entry.c_str(), colorterm_entry.c_str(), nullptr};
        const TerminalEnvironment found = terminal_environment(env);
        return TakeOver(found.family, found.program);
    }
};

// The first operation's head: the key modes on, the take-over (the save,
// then what the drawing relies on), the cursor hidden, grey on black.
std::string first_head(const FirstWriteTerminal& t) {
    return std::string(t.modes_on) + std::string(t.take_over().put()) + "\x1b[?25l" + "\x1b[0;37;40m";
}

// Byte offsets into the first write at which a signal lands: before it, in
// and after each sequence of the head, and past it, in the clear.
std::vector<long> offsets_in(const FirstWriteTerminal& t) {
    const std::string_view modes_on = t.modes_on;
    const long modes = static_cast<long>(modes_on.size());
    const long head = static_cast<long>(first_head(t).size());
    std::vector<long> at = {0, 1, modes - 1, modes, modes + 1, modes + 2, head - 1, head, head + 3};
    // Each sequence of the modes, cut after its first byte and whole.
    for (std::size_t esc = modes_on.find('\x1b', 1); esc != std::string_view::npos;
         esc = modes_on.find('\x1b', esc + 1)) {
        at.push_back(static_cast<long>(esc));
        at.push_back(static_cast<long>(esc) + 1);
    }
    std::erase_if(at, [](long a) { return a < 0; });
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
}

// Wherever in the first write the signal lands, the program ends by it with
// the terminal as found: the modes given back as often as switched, urxvt's
// origin mode as often as saved and before DECRC, the shell's attributes
// back, the cursor shown, and the end bytes at most once.
TEST(FaultMatrix, ASignalAtAnyByteOfTheFirstWriteStillHandsBack) {
    const FirstWriteTerminal terminals[] = {{"xterm-kitty", kKittyModesOn},
                                            {"xterm", kXtermModesOn},
                                            {"linux", ""},
                                            {"rxvt-unicode-256color", "", "rxvt-xpm"}};
    for (const FirstWriteTerminal& f : terminals)
        for (const char* sig : {"TERM", "SEGV"})
            for (long at : offsets_in(f)) {
                SCOPED_TRACE(std::string(f.term) + ", SIG" + sig + " at byte " + std::to_string(at));
                Scratch s;
                PtyOptions o;
                probe(o, {"--raise", sig, "--at-byte", std::to_string(at)});
                f.tell(o);
                o.shown_before = kShellState;
                watch_give_backs(o, s);
                const PtyResult r = run_on_pty(o);
                ASSERT_FALSE(r.timed_out);
                EXPECT_EQ(r.term_signal, std::string(sig) == "TERM" ? SIGTERM : SIGSEGV);
                expect_terminal_as_found(r, s);
                EXPECT_LE(count_of(r.output, "\x1b[?25h"), 1u) << "end bytes given back twice";
                EXPECT_EQ(count_of(r.output, "\x1b[?25h"), count_of(r.output, "\x1b[?25l"))
                    << "cursor hidden and not shown; all it sent: " << ::testing::PrintToString(r.output)
                    << "; " << what_happened(r, s);
                EXPECT_EQ(count_of(r.output, "\x1b[?6r\x1b[0m\x1b" "8"), count_of(r.output, "\x1b[?6s"))
                    << "origin mode saved and not given back before DECRC: "
                    << ::testing::PrintToString(r.output);
                if (f.colorterm != nullptr && at > 0) {
                    EXPECT_EQ(count_of(r.output, "\x1b[?6s"), 1u) << "urxvt known";
                }
            }
}

// A stop inside the first write: the terminal is given back before the job
// stops (the shell sees its settings), taken again once when it goes on,
// and a key then ends the wait. What the take-over saves (kitty's flags,
// urxvt's origin mode) is saved and given back once for each take-over.
TEST(FaultMatrix, AStopInsideTheFirstWriteHandsBackThenTakesOverOnce) {
    const FirstWriteTerminal terminals[] = {{"xterm-kitty", kKittyModesOn},
                                            {"rxvt-unicode-256color", "", "rxvt-xpm"}};
    for (const FirstWriteTerminal& t : terminals)
        for (long at : offsets_in(t)) {
            SCOPED_TRACE(std::string(t.term) + ", SIGTSTP at byte " + std::to_string(at));
            Scratch s;
            PtyOptions o;
            probe(o, {"--job", "--ready", s.ready.path(), "--raise", "TSTP", "--at-byte", std::to_string(at)});
            t.tell(o);
            o.shown_before = kShellState;
            o.typed_before = "q";
            watch_give_backs(o, s);
            const PtyResult r = run_on_pty(o);
            ASSERT_FALSE(r.timed_out);
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_EQ(s.stops(), "restored\n");
            expect_terminal_as_found(r, s);
            const std::string_view saved = t.colorterm != nullptr ? "\x1b[?6s" : t.modes_on;
            EXPECT_EQ(count_of(r.output, std::string(saved)), 2u) << "saved once for each take-over";
            if (t.colorterm != nullptr) {
                EXPECT_EQ(count_of(r.output, "\x1b[?6r\x1b[0m\x1b" "8"), 2u) << "given back before DECRC each time";
            }
            EXPECT_EQ(count_of(r.output, "\x1b[?25h"), 2u) << "given back at the stop and at the end";
            EXPECT_EQ(r.left_in_queue, "");
        }
}

}  // namespace
}  // namespace halvm::test
