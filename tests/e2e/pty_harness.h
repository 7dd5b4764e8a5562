#pragma once
// Runs a program on a fresh pty and reads back what it left: the screen as a
// VT terminal shows it, the exit status, the termios and the unread input.
// The program's stdin and stdout are the pty unless redirected; its stderr
// stays the test's own, so a sanitizer's report lands in the test log. The
// terminal never answers anything back.

#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvm::test {

struct PtyOptions {
    std::string program;
    std::vector<std::string> args;
    int rows = 25;
    int cols = 80;
    // Keys waiting in the pty's input queue when the program starts. They
    // are queued byte for byte (no echo, no signal, no CR to NL), then the
    // program's starting termios is set; switching modes keeps the queue.
    std::string typed_before;
    // Added to (or replacing in) the parent's environment; TERM is
    // xterm-256color unless set or unset here.
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> unset_env;
    // "NAME=value" entries put after all the others as they are, a name
    // already there included: the environment then holds it twice, as
    // execve allows (getenv gives the first).
    std::vector<std::string> env_after;
    // Non-empty: that stream is redirected from/to this path.
    std::string stdin_path;
    std::string stdout_path;
    bool stdin_closed = false;
    bool stdout_closed = false;
    // The program always gets a session of its own; with this set the pty is
    // not its controlling terminal, so /dev/tty cannot be opened.
    bool no_controlling_tty = false;
    // What the terminal was sent before the program started (attributes, a
    // cursor position left by the shell): the screen read back starts from
    // it, and it is not part of `output`.
    std::string shown_before;
    // Changes the termios the program starts with.
    std::function<void(termios&)> adjust_termios;
    // The terminal's output held (TCOOFF) from before the program starts, so
    // that it waits in its first write until `during` has done its part; it
    // is let go when `during` returns, whatever happened in it.
    bool hold_output = false;
    // Runs in the parent once the program has exec'd; its output is read
    // (and kept) meanwhile by another thread, so do not read master_fd here.
    // The timeout counts from when it returns.
    std::function<void(pid_t, int master_fd)> during;
    // The program tells where it is (a library preloaded into it), for
    // wait_until_waiting_for_input and type_while_held.
    bool tell_where = false;
    int timeout_ms = 10000;
};

struct CellView {
    std::string text;  // UTF-8; empty for a blank cell
    int fg = -1;       // palette index, or -1 for the default colour
    int bg = -1;
    bool bold = false;
    bool reverse = false;
    bool operator==(const CellView&) const = default;
};

struct Screen {
    int rows = 0;
    int cols = 0;
    int cursor_row = 1;  // 1-based
    int cursor_col = 1;
    bool cursor_visible = true;
    CellView pen;  // what the next character written would get (text empty)
    std::vector<CellView> cells;  // row-major

    // 1-based; a cell off the screen is a default blank.
    CellView cell(int row, int col) const;
    // The row's characters, blanks as spaces, trailing blanks kept.
    std::string row_text(int row) const;
};

struct PtyResult {
    int exit_code = -1;    // -1 unless the program exited normally
    int term_signal = 0;   // the signal that ended it, 0 if none
    bool timed_out = false;
    bool stopped = false;  // it was seen stopped at some point (then continued)
    Screen screen;
    CellView pen_before;   // the pen as shown_before left it
    termios before{};      // as set on the pty before the program started
    termios after{};       // as found after it exited
    std::string left_in_queue;
    std::string output;    // raw bytes the program sent to the pty
};

PtyResult run_on_pty(const PtyOptions& options);

// Everything the program wrote to the pty, read from its master until the
// last slave descriptor has closed and nothing written before is still on
// its way. run_on_pty reads so; `read_master` is read(2), or a test's
// stand-in for the answers a master gives.
std::string read_output_to_the_end(int master_fd, ssize_t (*read_master)(int, void*, std::size_t) = ::read);

// Helpers for `during`.

// Writes bytes to the master as if typed on the terminal.
void type_keys(int master_fd, std::string_view bytes);

// With `hold_output` and `tell_where` set: waits until the program says it
// is in its first write, held, types `bytes` there and waits until the line discipline has taken
// them in, under the termios the program has set by then. False, with
// nothing typed, if the program never got held in a write or was still in
// line mode there. The output is let go by run_on_pty afterwards.
bool type_while_held(pid_t pid, int master_fd, std::string_view bytes);

// How long a helper waits for what a live program does before it gives up:
// long, since a loaded machine may leave the program unscheduled for
// seconds; it only guards against a hang and decides no result.
constexpr int kHangGuardMs = 30000;

// With `tell_where` set: waits up to `timeout_ms` until the program says it
// waits in poll, with no time-out, for input (and has not said it woke).
// It has then decided on all it took before: a key typed from now on is
// what the wait finds. A read does not count: a read that finds nothing
// returns, and the program decides again.
bool wait_until_waiting_for_input(pid_t pid, int timeout_ms);

// Path of a program built in this build tree.
std::string binary(std::string_view name);

// The fields a program can change with tcsetattr, compared one by one.
bool same_termios(const termios& a, const termios& b);

// The whole contents of a file; empty if it cannot be read.
std::string read_file(const std::string& path);

// A fresh path for a scratch file; it is removed when the object dies.
class TempFile {
public:
    explicit TempFile(std::string_view contents = {});
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }
    std::string contents() const { return read_file(path_); }

private:
    std::string path_;
};

// ---- What the pause must show, written out here so the tests check the
// program's own table rather than read it back. ----

// The 15 banner lines, in order.
const std::vector<std::string>& expected_banner();
// The banner line by line as redirected output: each text, then CR LF.
std::string banner_as_lines();

}  // namespace halvm::test
