// halvm-keys on a pty: the lines it prints for keys typed before it starts,
// and the input it leaves for whatever reads the terminal next.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/pty_harness.h"

namespace halvm::test {
namespace {

using namespace std::literals;

struct KeysRun {
    std::string_view typed;      // queued before the program starts
    std::string_view count;      // its argument
    std::string_view lines;      // what it prints, "\n" between lines
    std::string_view left;       // still in the input queue afterwards
    std::string_view locale;
};

// The pty's output processing turns each "\n" into CR LF.
std::string on_terminal(std::string_view lines) {
    std::string out;
    for (char c : lines) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// What halvm-keys switches on as it starts and gives back as it ends, for
// the terminal it runs under (the harness's xterm, with XTERM_VERSION):
// xterm's Alt-sends-ESC modes saved, set and restored; kitty's keyboard
// flags pushed and popped; nothing elsewhere.
struct KeyModeBytes {
    std::string_view on;
    std::string_view off;
};

KeyModeBytes key_mode_bytes(std::string_view term) {
    if (term == "xterm-kitty") return {"\033[>1u", "\033[<u"};
    if (term.starts_with("xterm"))
        return {"\033[?1036;1039s\033[?1036;1039h", "\033[?1036;1039r"};
    return {};
}

// The lines as the pty shows them, between the key modes' bytes.
std::string framed(std::string_view term, std::string_view lines) {
    const KeyModeBytes modes = key_mode_bytes(term);
    return std::string(modes.on) + on_terminal(lines) + std::string(modes.off);
}

// `term_again`: a second TERM entry after all the others, where not empty.
PtyResult run_keys(std::string_view typed, std::string_view count, std::string_view locale,
                   std::string_view term = "xterm-256color", std::string_view term_again = {}) {
    PtyOptions o;
    o.program = binary("halvm-keys");
    o.args = {std::string(count)};
    o.typed_before = std::string(typed);
    o.env = {{"LC_ALL", std::string(locale)}, {"TERM", std::string(term)}};
    if (!term_again.empty()) o.env_after = {"TERM=" + std::string(term_again)};
    o.unset_env = {"NO87"};
    return run_on_pty(o);
}

TEST(HalvmKeysOnPty, TypedKeysGiveTheirLinesAndTheRestStaysQueued) {
    const std::string overlong = "\033[" + std::string(100, '1') + "~";
    const std::string overlong_then = overlong + "kl";
    const KeysRun runs[] = {
        // xterm: F1, a, Ctrl+C; Ctrl+Up and x come after the third key.
        {"\033OPa\003\033[1;5Ax",           "3",  "0 59\n97\n3\n",          "\033[1;5Ax",  "C"},
        // Dropped keys print nothing and do not count.
        {"\033[1;5A\033[1;3D\033[23$bz",    "2",  "0 135\n98\n",            "z",           "C"},
        // rxvt, the Linux console, modified xterm keys.
        {"\033[[A\033\033[11~\033[7^\033[1;5Dq", "4", "0 59\n0 104\n0 119\n0 115\n", "q", "C"},
        // A sequence followed at once by the next key.
        {"\033[Ab\033[24~c",                 "3",  "0 72\n98\n0 134\n",      "c",           "C"},
        {"\0\033a\033-"sv,                   "3",  "0 3\n0 30\n0 130\n",     "",            "C"},
        // One key per character in a UTF-8 locale, one per byte otherwise.
        {"\xc3\xa9\xf0\x9f\x98\x80" "a",     "2",  "130\n63\n",              "a",           "C.UTF-8"},
        {"\xc3\xa9" "a",                     "2",  "195\n169\n",             "a",           "C"},
        // A character cut off by the next key: its lead byte alone, then
        // that key, read to find the cut, at the next poll.
        {"\xc3" "za",                         "2",  "195\n122\n",             "a",           "C.UTF-8"},
        // Ending on the lead byte: the byte read behind it is gone.
        {"\xc3" "za",                         "1",  "195\n",                  "a",           "C.UTF-8"},
        // A sequence too long to hold is dropped whole, tail and all.
        {overlong_then,                      "1",  "107\n",                  "l",           "C"},
        // Nothing asked for, nothing read.
        {"a",                                "0",  "",                       "a",           "C"},
    };
    for (const KeysRun& run : runs) {
        SCOPED_TRACE(testing::PrintToString(std::string(run.typed)));
        const PtyResult r = run_keys(run.typed, run.count, run.locale);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.output, framed("xterm-256color", run.lines));
        EXPECT_EQ(r.left_in_queue, run.left);
        EXPECT_TRUE(same_termios(r.before, r.after));
    }
}

// A terminal's own forms are read as its keys where TERM names it: st's
// Delete, Insert and Ctrl+Delete (no mouse report swallowing the keys after
// it), kitty's Ctrl+PrtSc, the Linux console's Shift+Tab (ESC TAB);
// elsewhere "CSI P" stays F1 and ESC TAB is Alt+Tab, which is dropped.
// With TERM in the environment twice, the first entry (getenv's) names the
// terminal for the forms and the key modes alike.
TEST(HalvmKeysOnPty, TerminalsOwnFormsByTerm) {
    struct TermRun {
        std::string_view term;
        std::string_view typed;
        std::string_view count;
        std::string_view lines;
        std::string_view left;
        std::string_view term_again = {};
    };
    const TermRun runs[] = {
        {"st-256color",     "\033[P\033[M\033[4h\033[J\033[2Kab",  "4", "0 83\n0 82\n0 117\n0 83\n", "ab"},
        {"xterm-256color",  "\033[P\033[M !!ab",                   "2", "0 59\n97\n",                   "b"},
        {"xterm-kitty",     "\033[57361;5u\033[57399u\033[57414u", "3", "0 114\n48\n13\n",             ""},
        {"linux",           "\033\tab",                            "2", "0 15\n97\n",                   "b"},
        {"xterm-256color",  "\033\tab",                            "1", "97\n",                          "b"},
        {"linux",           "\033\tab",                            "2", "0 15\n97\n",                   "b",  "xterm-kitty"},
        {"xterm-kitty",     "\033[57361;5u\033[57399u\033[57414u", "3", "0 114\n48\n13\n",             "",   "linux"},
    };
    for (const TermRun& run : runs) {
        SCOPED_TRACE(std::string(run.term) + (run.term_again.empty() ? "" : ", then " + std::string(run.term_again)));
        const PtyResult r = run_keys(run.typed, run.count, "C.UTF-8", run.term, run.term_again);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.output, framed(run.term, run.lines));
        EXPECT_EQ(r.left_in_queue, run.left);
    }
}

// Keys as the terminal's own terminfo entry names them, with TERM naming
// the entry (those of tests/terminfo/key_entries.src, compiled by the
// build): syscons' F1 (CSI M) swallows no key after it, the Sun console's
// CSI 224 z, AIX's Delete (CSI P, F1 elsewhere), HP's and the VT52's ESC
// and a letter, Interix's ESC F 1, PuTTY's VT100+ keys; the vt100 entry's
// kf5 stays the keypad's 4. Today's emulators' entries change nothing.
TEST(HalvmKeysOnPty, KeysAsTheTerminfoEntryNamesThem) {
    struct EntryRun {
        std::string_view term;
        std::string_view typed;
        std::string_view count;
        std::string_view lines;
        std::string_view left;
    };
    const EntryRun runs[] = {
        {"cons25",        "\033[M\033[X\033[Y\033[Zab",        "4", "0 59\n0 134\n0 84\n0 15\n",      "ab"},
        {"putty-sco",     "\033[Mx\033[Ly",                   "3", "0 59\n120\n0 82\n",              "y"},
        {"sun",           "\033[224z\033[220z\033[235zq",     "3", "0 59\n0 79\n0 134\n",            "q"},
        {"putty-vt100",   "\033OT\033OX\033O[\033Ot",          "4", "0 63\n0 67\n0 134\n52\n",        ""},
        {"aixterm",       "\033[P\033[001q\033[013q",          "3", "0 83\n0 59\n0 84\n",             ""},
        {"hpterm",        "\033p\033A\033ab",                  "3", "0 59\n0 72\n0 30\n",             "b"},
        {"vt52",          "\033P\033D\033?t",                  "3", "0 59\n0 75\n116\n",              ""},
        {"interix",       "\033F1\033FA\033Fo\033[U",          "4", "0 59\n0 68\n0 104\n0 79\n",      ""},
        {"vt100",         "\033Ot\033OP",                      "2", "52\n0 59\n",                    ""},
        {"linux",         "\033[[A\033\t\033[25~",              "3", "0 59\n0 15\n0 86\n",             ""},
        {"rxvt-unicode",  "\033[7~\033Od\033[23$",              "3", "0 71\n0 115\n0 135\n",           ""},
        {"xterm-256color", "\033[M !!ab",                       "1", "97\n",                          "b"},
    };
    for (const EntryRun& run : runs) {
        SCOPED_TRACE(std::string(run.term));
        PtyOptions o;
        o.program = binary("halvm-keys");
        o.args = {std::string(run.count)};
        o.typed_before = std::string(run.typed);
        o.env = {{"LC_ALL", "C.UTF-8"}, {"TERM", std::string(run.term)}, {"TERMINFO", HALVM_TEST_TERMINFO}};
        o.unset_env = {"NO87", "TERMINFO_DIRS"};
        const PtyResult r = run_on_pty(o);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.output, framed(run.term, run.lines));
        EXPECT_EQ(r.left_in_queue, run.left);
        EXPECT_TRUE(same_termios(r.before, r.after));
    }
}

// With TERM=xterm and the machine's own entry: PuTTY's VT100+ function
// keys (F5 to F12 as SS3 T to SS3 [, F9 as SS3 X), and, where TERM_PROGRAM
// says terminology, its Alt+F1 to Alt+F4 (CSI O 3 P ...), whose tail is
// not left to be read as typed keys. terminology gets no key modes.
TEST(HalvmKeysOnPty, PuttysVt100PlusKeysAndTerminologysAltKeys) {
    {
        const PtyResult r = run_keys("\033OT\033OX\033O[\033OZz", "4", "C.UTF-8");
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.output, framed("xterm-256color", "0 63\n0 67\n0 134\n0 133\n"));
        EXPECT_EQ(r.left_in_queue, "z");
    }
    PtyOptions o;
    o.program = binary("halvm-keys");
    o.args = {"3"};
    o.typed_before = "\033[O3P\033[O3S\033[1;3Qz";
    o.env = {{"LC_ALL", "C.UTF-8"}, {"TERM", "xterm-256color"}, {"TERM_PROGRAM", "terminology"}};
    o.unset_env = {"NO87", "XTERM_VERSION"};
    const PtyResult r = run_on_pty(o);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, on_terminal("0 104\n0 107\n0 105\n"));
    EXPECT_EQ(r.left_in_queue, "z");
}

// With its standard output redirected, halvm-keys still switches the key
// modes on the terminal itself, and gives them back; libvterm, which knows
// none of them, shows nothing for them: no cell, no cursor move, no colour.
// Keys typed before the switch, in the plain forms, read as always.
TEST(HalvmKeysOnPty, KeyModesOnTheTerminalShowNothing) {
    for (std::string_view term : {"xterm-256color"sv, "xterm-kitty"sv, "st-256color"sv}) {
        SCOPED_TRACE(std::string(term));
        const TempFile out;
        PtyOptions o;
        o.program = binary("halvm-keys");
        o.args = {"2"};
        o.typed_before = "\033a\tz";
        o.stdout_path = out.path();
        o.env = {{"LC_ALL", "C.UTF-8"}, {"TERM", std::string(term)}};
        o.unset_env = {"NO87"};
        const PtyResult r = run_on_pty(o);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(out.contents(), "0 30\n9\n");
        EXPECT_EQ(r.left_in_queue, "z");
        const KeyModeBytes modes = key_mode_bytes(term);
        EXPECT_EQ(r.output, std::string(modes.on) + std::string(modes.off));
        for (int row = 1; row <= r.screen.rows; ++row)
            EXPECT_EQ(r.screen.row_text(row), std::string(80, ' ')) << "row " << row;
        EXPECT_EQ(r.screen.cursor_row, 1);
        EXPECT_EQ(r.screen.cursor_col, 1);
        EXPECT_TRUE(r.screen.cursor_visible);
        EXPECT_TRUE(same_termios(r.before, r.after));
    }
}

// A count of /proc/PID/io ("syscw": write() calls made, "rchar": bytes
// read), or -1. A line printed shows that the program has decided on the
// key before it; bytes read, that it has taken what was typed. (A queue
// seen empty shows neither: bytes typed into the master may not have
// reached it yet.)
long io_count(pid_t pid, const char* field) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/io", static_cast<int>(pid));
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return -1;
    long count = -1;
    char line[128];
    const std::string format = std::string(field) + ": %ld";
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::sscanf(line, format.c_str(), &count) == 1) break;
    std::fclose(f);
    return count;
}

long writes_made(pid_t pid) { return io_count(pid, "syscw"); }

bool wait_until_read(pid_t pid, long at_least, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; ++waited) {
        if (io_count(pid, "rchar") >= at_least) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool wait_until_more_writes(pid_t pid, long than, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; ++waited) {
        if (writes_made(pid) > than) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// ESC typed alone while the program sleeps is the Esc key: no timer, and
// no waiting for bytes that are not there.
TEST(HalvmKeysOnPty, EscTypedAloneIsEsc) {
    PtyOptions o;
    o.program = binary("halvm-keys");
    o.args = {"2"};
    o.unset_env = {"NO87"};
    o.tell_where = true;
    o.during = [](pid_t pid, int master) {
        ASSERT_TRUE(wait_until_waiting_for_input(pid, kHangGuardMs));
        const long before = writes_made(pid);
        ASSERT_GE(before, 0);
        type_keys(master, "\033");
        // Its line printed, the program has decided on the ESC alone.
        ASSERT_TRUE(wait_until_more_writes(pid, before, kHangGuardMs));
        ASSERT_TRUE(wait_until_waiting_for_input(pid, kHangGuardMs));
        type_keys(master, "\033OQ");
    };
    const PtyResult r = run_on_pty(o);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, framed("xterm-256color", "27\n0 60\n"));
}

// A stop gives the key modes back with the rest; going on, halvm-keys
// switches them on again at once, and gives them back once at its end. (The
// program leads its own session, so the kernel drops the stop itself.)
TEST(HalvmKeysOnPty, KeyModesBackOnAfterAStop) {
    PtyOptions o;
    o.program = binary("halvm-keys");
    o.args = {"1"};
    o.env = {{"TERM", "xterm-kitty"}};
    o.unset_env = {"NO87"};
    o.tell_where = true;
    o.during = [](pid_t pid, int master) {
        ASSERT_TRUE(wait_until_waiting_for_input(pid, kHangGuardMs));
        const long before = writes_made(pid);
        // Told while the program holds its signals, before its sleep lets
        // them in: the stop is acted on in that sleep, never before it.
        ::kill(pid, SIGTSTP);
        // The hand-back's write has begun (the where lines count as
        // writes too); the next wait follows the modes' write again.
        ASSERT_TRUE(wait_until_more_writes(pid, before + 1, kHangGuardMs));
        ASSERT_TRUE(wait_until_waiting_for_input(pid, kHangGuardMs));
        type_keys(master, "\033[57399u");
    };
    const PtyResult r = run_on_pty(o);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, "\033[>1u\033[<u\033[>1u48\r\n\033[<u");
    EXPECT_TRUE(same_termios(r.before, r.after));
}

// Keys that reach the program in two pieces, as a slow link delivers them:
// each piece is read and waited on before the next is typed. Ctrl+Up is
// dropped whole (not read as the letter A), F5 is one key.
TEST(HalvmKeysOnPty, AKeyInTwoReadsIsOneKey) {
    PtyOptions o;
    o.program = binary("halvm-keys");
    o.args = {"2"};
    o.unset_env = {"NO87"};
    o.tell_where = true;
    o.during = [](pid_t pid, int master) {
        long read_so_far = -1;
        for (std::string_view piece : {"\033[1;5"sv, "A\033[15"sv, "~x"sv}) {
            ASSERT_TRUE(wait_until_waiting_for_input(pid, kHangGuardMs));
            if (read_so_far < 0) read_so_far = io_count(pid, "rchar");
            ASSERT_GE(read_so_far, 0);
            type_keys(master, piece);
            read_so_far += static_cast<long>(piece.size());
            ASSERT_TRUE(wait_until_read(pid, read_so_far, kHangGuardMs)) << piece;
        }
    };
    const PtyResult r = run_on_pty(o);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, framed("xterm-256color", "0 63\n120\n"));
}

TEST(HalvmKeysOnPty, RedirectedInputIsReadByteForByteUntilItsEnd) {
    const TempFile input("\033[A");
    PtyOptions o;
    o.program = binary("halvm-keys");
    o.args = {"5"};
    o.stdin_path = input.path();
    o.unset_env = {"NO87"};
    const PtyResult r = run_on_pty(o);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, on_terminal("27\n91\n65\n"));
}

// A bad call is refused with status 2 and nothing on standard output (the
// usage goes to standard error); --help prints the usage on standard output
// with status 0. Neither reads a key or changes the terminal.
TEST(HalvmKeysOnPty, BadCountIsRefusedAndHelpIsNot) {
    struct CallCase {
        std::vector<std::string> args;
        int status;
        bool usage_on_stdout;
    };
    const CallCase cases[] = {
        {{"x"},                 2, false},
        {{"-1"},                2, false},
        {{"12345678901"},       2, false},
        {{""},                  2, false},
        {{"--bytes", "x"},      2, false},
        {{"1", "2"},            2, false},
        {{"--bytes", "--bytes"}, 2, false},
        {{"--verbose"},         2, false},
        {{"--help"},            0, true},
        {{"--bytes", "--help"}, 0, true},
    };
    for (const CallCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const TempFile out;
        PtyOptions o;
        o.program = binary("halvm-keys");
        o.args = c.args;
        o.typed_before = "a";
        o.stdout_path = out.path();
        const PtyResult r = run_on_pty(o);
        EXPECT_EQ(r.exit_code, c.status);
        EXPECT_EQ(out.contents().starts_with("usage: halvm-keys [--bytes] [COUNT]\n"), c.usage_on_stdout);
        if (!c.usage_on_stdout) {
            EXPECT_EQ(out.contents(), "") << "the usage goes to standard error";
        }
        EXPECT_EQ(r.left_in_queue, "a");
        EXPECT_TRUE(same_termios(r.before, r.after));
    }
}

// --bytes: each key's line has, after a tab, the bytes that made it in hex;
// each dropped key a line of its own, "dropped" and its bytes, counted for
// nothing. A sequence too long for one key is dropped in pieces, its tail
// included, and the key after it is read as always.
TEST(HalvmKeysOnPty, BytesShowWhatMadeEachKeyAndWhatWasDropped) {
    const std::string overlong = "\033[" + std::string(40, '1') + "A";
    std::string overlong_hex = "1b 5b";
    for (int i = 0; i < 30; ++i) overlong_hex += " 31";
    std::string tail_hex;
    for (int i = 0; i < 10; ++i) tail_hex += "31 ";
    tail_hex += "41";
    struct BytesRun {
        std::string typed;
        std::string count;
        std::string lines;
        std::string left;
    };
    const BytesRun runs[] = {
        {"\033OP\033[1;5A\033\rab", "2", "0 59\t1b 4f 50\ndropped\t1b 5b 31 3b 35 41\ndropped\t1b 0d\n97\t61\n", "b"},
        {"\xc3\xa9z", "2", "130\tc3 a9\n122\t7a\n", ""},
        {overlong + "bc", "1", "dropped\t" + overlong_hex + "\ndropped\t" + tail_hex + "\n98\t62\n", "c"},
    };
    for (const BytesRun& run : runs) {
        SCOPED_TRACE(testing::PrintToString(run.typed));
        PtyOptions o;
        o.program = binary("halvm-keys");
        o.args = {"--bytes", run.count};
        o.typed_before = run.typed;
        o.env = {{"LC_ALL", "C.UTF-8"}};
        o.unset_env = {"NO87"};
        const PtyResult r = run_on_pty(o);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.output, framed("xterm-256color", run.lines));
        EXPECT_EQ(r.left_in_queue, run.left);
    }

    // Redirected: each byte is a key, and is its own bytes.
    const TempFile input("\033[");
    PtyOptions o;
    o.program = binary("halvm-keys");
    o.args = {"--bytes"};
    o.stdin_path = input.path();
    o.unset_env = {"NO87"};
    const PtyResult r = run_on_pty(o);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, on_terminal("27\t1b\n91\t5b\n"));
}

// libvterm's keyboard encoder is a terminal's own idea of the xterm forms:
// every key and modifier it encodes must come out as the PC code.
TEST(HalvmKeysOnPty, KeysAsAnXtermStyleTerminalEncodesThem) {
    struct Press {
        int key;          // a VTermKey, or 0 for the character below
        char32_t character;
        int modifiers;    // VTERM_MOD_SHIFT 1, ALT 2, CTRL 4
        std::string_view line;  // empty: dropped
    };
    constexpr int S = VTERM_MOD_SHIFT, A = VTERM_MOD_ALT, C = VTERM_MOD_CTRL;
    const auto fn = [](int n) { return static_cast<int>(VTERM_KEY_FUNCTION(n)); };
    const Press presses[] = {
        {fn(1),  0, 0, "0 59"},  {fn(1),  0, S, "0 84"},  {fn(1),  0, C, "0 94"},  {fn(1),  0, A, "0 104"},
        {fn(2),  0, 0, "0 60"},  {fn(2),  0, S, "0 85"},  {fn(2),  0, C, "0 95"},  {fn(2),  0, A, "0 105"},
        {fn(3),  0, 0, "0 61"},  {fn(3),  0, S, "0 86"},  {fn(3),  0, C, "0 96"},  {fn(3),  0, A, "0 106"},
        {fn(4),  0, 0, "0 62"},  {fn(4),  0, S, "0 87"},  {fn(4),  0, C, "0 97"},  {fn(4),  0, A, "0 107"},
        {fn(5),  0, 0, "0 63"},  {fn(5),  0, S, "0 88"},  {fn(5),  0, C, "0 98"},  {fn(5),  0, A, "0 108"},
        {fn(6),  0, 0, "0 64"},  {fn(6),  0, S, "0 89"},  {fn(6),  0, C, "0 99"},  {fn(6),  0, A, "0 109"},
        {fn(7),  0, 0, "0 65"},  {fn(7),  0, S, "0 90"},  {fn(7),  0, C, "0 100"}, {fn(7),  0, A, "0 110"},
        {fn(8),  0, 0, "0 66"},  {fn(8),  0, S, "0 91"},  {fn(8),  0, C, "0 101"}, {fn(8),  0, A, "0 111"},
        {fn(9),  0, 0, "0 67"},  {fn(9),  0, S, "0 92"},  {fn(9),  0, C, "0 102"}, {fn(9),  0, A, "0 112"},
        {fn(10), 0, 0, "0 68"},  {fn(10), 0, S, "0 93"},  {fn(10), 0, C, "0 103"}, {fn(10), 0, A, "0 113"},
        {fn(11), 0, 0, "0 133"}, {fn(11), 0, S, "0 135"}, {fn(11), 0, C, "0 137"}, {fn(11), 0, A, "0 139"},
        {fn(12), 0, 0, "0 134"}, {fn(12), 0, S, "0 136"}, {fn(12), 0, C, "0 138"}, {fn(12), 0, A, "0 140"},
        {fn(1),  0, C | A, "0 104"},  {fn(12), 0, C | S, "0 138"},
        {VTERM_KEY_HOME,     0, 0, "0 71"},  {VTERM_KEY_HOME,     0, S, "0 71"},
        {VTERM_KEY_HOME,     0, C, "0 119"}, {VTERM_KEY_HOME,     0, A, ""},
        {VTERM_KEY_UP,       0, 0, "0 72"},  {VTERM_KEY_UP,       0, S, "0 72"},
        {VTERM_KEY_UP,       0, C, ""},      {VTERM_KEY_UP,       0, A, ""},
        {VTERM_KEY_PAGEUP,   0, 0, "0 73"},  {VTERM_KEY_PAGEUP,   0, C, "0 132"},
        {VTERM_KEY_LEFT,     0, 0, "0 75"},  {VTERM_KEY_LEFT,     0, C, "0 115"},
        {VTERM_KEY_LEFT,     0, C | S, "0 115"},
        {VTERM_KEY_RIGHT,    0, 0, "0 77"},  {VTERM_KEY_RIGHT,    0, C, "0 116"},
        {VTERM_KEY_END,      0, 0, "0 79"},  {VTERM_KEY_END,      0, C, "0 117"},
        {VTERM_KEY_DOWN,     0, 0, "0 80"},  {VTERM_KEY_DOWN,     0, C, ""},
        {VTERM_KEY_PAGEDOWN, 0, 0, "0 81"},  {VTERM_KEY_PAGEDOWN, 0, C, "0 118"},
        {VTERM_KEY_INS,      0, 0, "0 82"},  {VTERM_KEY_INS,      0, S, "0 82"},
        {VTERM_KEY_INS,      0, C, ""},
        {VTERM_KEY_DEL,      0, 0, "0 83"},  {VTERM_KEY_DEL,      0, C, ""},
        {VTERM_KEY_DEL,      0, A, ""},
        {VTERM_KEY_TAB,      0, 0, "9"},     {VTERM_KEY_TAB,      0, S, "0 15"},
        {VTERM_KEY_TAB,      0, C, ""},      {VTERM_KEY_TAB,      0, A, ""},
        {VTERM_KEY_ENTER,    0, 0, "13"},    {VTERM_KEY_ENTER,    0, C, "10"},
        {VTERM_KEY_ENTER,    0, A, ""},
        {VTERM_KEY_BACKSPACE, 0, A, ""},
        {0, U'a', 0, "97"},    {0, U'A', S, "65"},     {0, U'c', C, "3"},
        {0, U'q', A, "0 16"},  {0, U'p', A, "0 25"},   {0, U'a', A, "0 30"},
        {0, U'l', A, "0 38"},  {0, U'z', A, "0 44"},   {0, U'm', A, "0 50"},
        {0, U'A', A, "0 30"},  {0, U'a', C | A, "0 30"},
        {0, U'1', A, "0 120"}, {0, U'0', A, "0 129"},  {0, U'-', A, "0 130"},
        {0, U'=', A, "0 131"}, {0, U'[', A, ""},       {0, U',', A, ""},
        {0, U'2', C, "0 3"},   {0, U'@', C, "0 3"},    {0, U' ', C, "0 3"},
        {0, U'1', C, ""},      {0, U' ', A, "32"},
        {0, U'\u00e9', 0, "130"}, {0, U'\u20ac', 0, "63"},
        {VTERM_KEY_ESCAPE,   0, A, ""},
        {VTERM_KEY_ESCAPE,   0, 0, "27"},  // last: nothing after it
    };

    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    vterm_state_reset(vterm_obtain_state(vt), 1);
    std::string typed;
    std::string lines;
    int count = 0;
    for (const Press& p : presses) {
        const auto mod = static_cast<VTermModifier>(p.modifiers);
        if (p.key != 0)
            vterm_keyboard_key(vt, static_cast<VTermKey>(p.key), mod);
        else
            vterm_keyboard_unichar(vt, static_cast<std::uint32_t>(p.character), mod);
        char buf[64];
        typed.append(buf, vterm_output_read(vt, buf, sizeof buf));
        if (!p.line.empty()) {
            lines += std::string(p.line) + "\n";
            ++count;
        }
    }
    vterm_free(vt);

    const PtyResult r = run_keys(typed, std::to_string(count), "C.UTF-8");
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, framed("xterm-256color", lines));
    EXPECT_EQ(r.left_in_queue, "");
}

std::string command_output(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// Asks again every 10 ms until `done` says yes; the limit only guards
// against a hang.
template <typename Done>
bool within_hang_guard(Done done) {
    for (int i = 0; i < kHangGuardMs / 10; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool process_gone(pid_t pid) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (f == nullptr) return true;
    char state = '?';
    const bool read = std::fscanf(f, "%*d (%*[^)]) %c", &state) == 1;
    std::fclose(f);
    return read && state == 'Z';
}

// A tmux server of the test's own: its socket in a scratch directory, so
// that no other test's server (nor one still shutting down) answers. When
// this dies the server is killed and waited for until its process is gone.
class TmuxServer {
public:
    TmuxServer() {
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/halvm-tmux-XXXXXX";
        if (::mkdtemp(dir.data()) != nullptr) dir_ = dir;
    }
    ~TmuxServer() {
        if (dir_.empty()) return;
        (void)!std::system((command() + " kill-server 2>/dev/null").c_str());
        if (pid_ > 0) within_hang_guard([&] { return process_gone(pid_); });
        ::unlink((dir_ + "/socket").c_str());
        ::rmdir(dir_.c_str());
    }
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    // Starts the server with a first session (`args` follow new-session)
    // and learns its process id while that session still runs.
    bool start(const std::string& args) {
        if (dir_.empty() || std::system((command() + " new-session " + args).c_str()) != 0) return false;
        pid_ = static_cast<pid_t>(std::atol(command_output(command() + " display-message -p '#{pid}'").c_str()));
        return pid_ > 0;
    }
    // The start of every tmux command line for this server.
    std::string command() const { return "TERM=xterm tmux -S '" + dir_ + "/socket' -f /dev/null"; }

private:
    std::string dir_;
    pid_t pid_ = -1;
};

// Whether the pane of the tmux server that `tmux` talks to runs halvm-keys.
bool pane_runs_halvm_keys(const std::string& tmux) {
    return within_hang_guard([&] {
        return command_output(tmux + " display-message -p -t 0 '#{pane_current_command}' 2>/dev/null")
            .starts_with("halvm-keys");
    });
}

// tmux (and screen) run programs under TERM values of their own and send
// the keys in forms of their own choosing: these are tmux's, sent by name.
TEST(HalvmKeysInTmux, KeysAsTmuxSendsThem) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    struct Press {
        std::string_view name;  // tmux's name for the key
        std::string_view line;  // empty: dropped
    };
    const Press presses[] = {
        {"F1", "0 59"},       {"F4", "0 62"},       {"F5", "0 63"},       {"F10", "0 68"},
        {"F11", "0 133"},     {"F12", "0 134"},     {"S-F1", "0 84"},     {"S-F12", "0 136"},
        {"C-F1", "0 94"},     {"C-F12", "0 138"},   {"M-F1", "0 104"},    {"M-F12", "0 140"},
        {"Home", "0 71"},     {"Up", "0 72"},       {"PPage", "0 73"},    {"Left", "0 75"},
        {"Right", "0 77"},    {"End", "0 79"},      {"Down", "0 80"},     {"NPage", "0 81"},
        {"IC", "0 82"},       {"DC", "0 83"},       {"C-Left", "0 115"},  {"C-Right", "0 116"},
        {"C-End", "0 117"},   {"C-NPage", "0 118"}, {"C-Home", "0 119"},  {"C-PPage", "0 132"},
        {"BTab", "0 15"},     {"C-Up", ""},         {"M-Up", ""},         {"C-IC", ""},
        {"M-a", "0 30"},      {"M-A", "0 30"},      {"M-1", "0 120"},     {"M-=", "0 131"},
        {"C-@", "0 3"},       {"C-c", "3"},         {"a", "97"},          {"\u00e9", "130"},
    };
    std::string names;
    std::string lines;
    int count = 0;
    for (const Press& p : presses) {
        names += " '" + std::string(p.name) + "'";
        if (!p.line.empty()) {
            lines += std::string(p.line) + "\n";
            ++count;
        }
    }

    const TempFile out;
    TmuxServer server;
    const std::string tmux = server.command();
    const std::string program = "stty raw -echo; exec env LC_ALL=C.UTF-8 '" + binary("halvm-keys") +
                                "' " + std::to_string(count) + " > '" + out.path() + "'";
    ASSERT_TRUE(server.start("-d -x 80 -y 25 \"" + program + "\""));
    // Keys go in once the program runs, so the line discipline is raw.
    EXPECT_TRUE(pane_runs_halvm_keys(tmux));
    (void)!std::system((tmux + " send-keys -t 0" + names).c_str());
    const bool ended =
        within_hang_guard([&] { return std::system((tmux + " has-session 2>/dev/null").c_str()) != 0; });
    EXPECT_TRUE(ended);
    EXPECT_EQ(out.contents(), lines);
}

}  // namespace
}  // namespace halvm::test

namespace halvm::test {
namespace {

// tmux knows neither xterm's Alt modes nor kitty's flags: with the
// environment naming xterm or kitty inside its pane, halvm-keys switches
// them and gives them back, and the pane shows nothing of it.
TEST(HalvmKeysInTmux, KeyModesShowNothingInThePane) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    for (const char* term : {"xterm-256color", "xterm-kitty"}) {
        SCOPED_TRACE(term);
        const TempFile out;
        TmuxServer server;
        const std::string tmux = server.command();
        // As xterm tells its child, and nothing of tmux or the tests' terminal.
        const std::string program = "stty raw -echo; exec env -i TERM=" + std::string(term) +
                                    " XTERM_VERSION='XTerm(379)' LC_ALL=C.UTF-8 '" + binary("halvm-keys") +
                                    "' 1 > '" + out.path() + "'";
        ASSERT_TRUE(server.start("-d -x 80 -y 25 \"" + program + "\" \\; set-option -g remain-on-exit on"));
        EXPECT_TRUE(pane_runs_halvm_keys(tmux));
        (void)!std::system((tmux + " send-keys -t 0 F1").c_str());
        EXPECT_TRUE(within_hang_guard([&] {
            return command_output(tmux + " display-message -p -t 0 '#{pane_dead}' 2>/dev/null").starts_with("1");
        }));
        const std::string pane = command_output(tmux + " capture-pane -p -t 0 2>/dev/null");
        EXPECT_EQ(out.contents(), "0 59\n");
        std::size_t at = 0;
        for (std::size_t end = pane.find('\n'); end != std::string::npos; at = end + 1, end = pane.find('\n', at)) {
            const std::string line = pane.substr(at, end - at);
            EXPECT_TRUE(line.find_first_not_of(' ') == std::string::npos || line.starts_with("Pane is dead"))
                << "the pane shows: " << line;
        }
    }
}

}  // namespace
}  // namespace halvm::test
