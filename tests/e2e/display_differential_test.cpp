// Random sequences of clear_screen, move_cursor and write_line through the
// console, its bytes read by libvterm, compared after every operation, cell
// by cell (character and colour), with a plain model of the screen rules
// written here; the cursor is compared at each end step. Terminals with
// and without background-colour erase, of several sizes, with and without
// a line discipline that turns LF into CR LF. Seeded: every run is the same.

#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/posix/hand_back.h"
#include "console/run_time_error.h"
#include "console/posix/sys_io.h"
#include "tests/e2e/terminal_entries.h"
#include "tests/scratch_path.h"

namespace halvm::test {
namespace {

// The rules of the console's screen, as plainly as they can be put.
struct PlainScreen {
    int rows;
    int cols;
    std::vector<char> cells;
    int row = 1;
    int col = 1;

    PlainScreen(int r, int c) : rows(r), cols(c), cells(static_cast<std::size_t>(r * c), ' ') {}
    char& at(int r, int c) { return cells[static_cast<std::size_t>((r - 1) * cols + c - 1)]; }

    void clear() {
        std::fill(cells.begin(), cells.end(), ' ');
        row = col = 1;
    }
    void scroll() {
        for (int r = 1; r < rows - 1; ++r)
            for (int c = 1; c <= cols; ++c) at(r, c) = at(r + 1, c);
        for (int c = 1; c <= cols; ++c) at(rows - 1, c) = ' ';
    }
    void end_line() {
        col = 1;
        if (row >= rows - 1) {
            row = rows - 1;
            scroll();
        } else {
            ++row;
        }
    }
    void write_line(const std::string& text) {
        if (col != 1 && static_cast<int>(text.size()) > cols - col + 1) end_line();
        for (char ch : text) {
            if (col > cols) end_line();
            at(row, col++) = ch;
        }
        end_line();
    }
};

// A pty whose slave the console takes as its display and keyboard; what
// the console writes to it is caught at the write() seam and never sent.
std::string g_sent;
int g_display_fd = -1;

// The end step's bytes go out through the hand-back's own write(), past
// the seam: they reach the pty, and are read back from its master.
// They end in showing the cursor.
std::string end_step_bytes(int master) {
    constexpr std::string_view kLast = "\x1b[?25h";
    std::string s;
    while (s.size() < kLast.size() || s.compare(s.size() - kLast.size(), kLast.size(), kLast) != 0) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) {
            ADD_FAILURE() << "the end step sent no end bytes";
            return s;
        }
        char buf[256];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) return s;
        s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
}

ssize_t catching_write(int fd, const void* buf, std::size_t n) {
    if (fd != g_display_fd) return ::write(fd, buf, n);
    g_sent.append(static_cast<const char*>(buf), n);
    return static_cast<ssize_t>(n);
}

// A compiled terminfo entry with or without bce, in a scratch TERMINFO.
void write_entry(const std::string& dir, const std::string& name, bool bce) {
    std::vector<std::uint8_t> v;
    auto put16 = [&](int n) {
        v.push_back(static_cast<std::uint8_t>(n & 0xFF));
        v.push_back(static_cast<std::uint8_t>(n >> 8));
    };
    for (int n : {0432, static_cast<int>(name.size() + 1), 29, 0, 0, 0}) put16(n);
    v.insert(v.end(), name.begin(), name.end());
    v.push_back(0);
    for (int i = 0; i < 29; ++i) v.push_back(i == 28 && bce ? 1 : 0);
    const std::string sub = dir + "/" + name[0];
    ::mkdir(sub.c_str(), 0700);
    const int fd = ::open((sub + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, v.data(), v.size()), static_cast<ssize_t>(v.size()));
    ::close(fd);
}

// libvterm erases with the current pen whatever terminfo says: it is a
// terminal with bce. Without bce an erase blanks in the terminal's own
// colours, so for those runs each ED reaches it with the pen reset around.
std::string as_terminal_without_bce_sees(const std::string& bytes, std::string& last_sgr) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes.compare(i, 2, "\x1b[") == 0) {
            std::size_t j = i + 2;
            while (j < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';')) ++j;
            if (j < bytes.size() && bytes[j] == 'm') last_sgr = bytes.substr(i, j - i + 1);
            if (bytes.compare(i, 4, "\x1b[2J") == 0) {
                out += "\x1b[0m\x1b[2J" + last_sgr;
                i += 3;
                continue;
            }
        }
        out += bytes[i];
    }
    return out;
}

struct Kind {
    int term_rows;
    int term_cols;
    bool bce;
    bool onlcr;  // the tty turns LF into CR LF
};

// A pty of the terminal's size whose slave the console takes as display
// and keyboard, under TERM `term` from the test's own terminfo entries.
struct TestPty {
    int master = -1;
    int slave = -1;
    TestPty(int rows, int cols) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) master = slave = -1;
    }
    TestPty(const TestPty&) = delete;
    TestPty& operator=(const TestPty&) = delete;
    ~TestPty() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
};

class Differential : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = test::scratch_template("halvm-diff");
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        terminfo_ = tmpl;
        write_entry(terminfo_, "halvm-bce", true);
        write_entry(terminfo_, "halvm-plain", false);
        saved_io_ = sys_io();
        sys_io().write = catching_write;
        saved_env_.emplace_back("XTERM_VERSION", std::nullopt);
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry(*e);
            const std::string_view name = entry.substr(0, entry.find('='));
            if (test::entry_decides_terminal(entry)) saved_env_.emplace_back(std::string(name), std::nullopt);
        }
        for (auto& [name, value] : saved_env_)
            if (const char* v = std::getenv(name.c_str())) value = v;
    }
    void TearDown() override {
        sys_io() = saved_io_;
        for (const auto& [name, value] : saved_env_)
            if (value.has_value())
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        (void)!std::system(("rm -rf '" + terminfo_ + "'").c_str());
    }

    void run(const Kind& k, unsigned seed);
    // The console's next start draws on `pty` as the terminal named `term`.
    void use_terminal(const TestPty& pty, const char* term) {
        ::setenv("TERMINFO", terminfo_.c_str(), 1);
        ::setenv("TERM", term, 1);
        // As xterm tells its child, whatever terminal runs the tests.
        for (const auto& [name, value] : saved_env_)
            if (name != "TERM" && name != "TERMINFO") ::unsetenv(name.c_str());
        ::setenv("XTERM_VERSION", "XTerm(379)", 1);
        g_display_fd = pty.slave;
        g_sent.clear();
    }

    std::string terminfo_;
    SysIo saved_io_{};
    // The runs set these; the process gets them back as they were.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_{{"TERM", {}}, {"TERMINFO", {}}};
};

struct Vt {
    VTerm* vt;
    VTermScreen* screen;
    Vt(int rows, int cols) : vt(vterm_new(rows, cols)), screen(vterm_obtain_screen(vt)) {
        vterm_set_utf8(vt, 1);
        vterm_screen_reset(screen, 1);
    }
    ~Vt() { vterm_free(vt); }
    void feed(const std::string& s) {
        vterm_input_write(vt, s.data(), s.size());
        vterm_screen_flush_damage(screen);
    }
};

bool grey_on_black(const VTermScreenCell& c) {
    return VTERM_COLOR_IS_INDEXED(&c.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&c.fg) && c.fg.indexed.idx == 7 &&
           VTERM_COLOR_IS_INDEXED(&c.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&c.bg) && c.bg.indexed.idx == 0;
}

// What the terminal shows equals the plain model wherever the grid and the
// terminal overlap, every cell grey on black.
::testing::AssertionResult same_screen(Vt& vt, PlainScreen& model, const Kind& k) {
    for (int r = 1; r <= std::min(model.rows, k.term_rows); ++r)
        for (int c = 1; c <= std::min(model.cols, k.term_cols); ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(vt.screen, VTermPos{r - 1, c - 1}, &cell);
            const char shown = cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
            if (shown != model.at(r, c) || !grey_on_black(cell))
                return ::testing::AssertionFailure() << "cell " << r << "," << c << " shows '" << shown
                                                     << "', wants '" << model.at(r, c) << "'"
                                                     << (grey_on_black(cell) ? "" : " (not grey on black)");
        }
    return ::testing::AssertionSuccess();
}

// Where the terminal's cursor stands equals the model's cursor, when that
// lies within the terminal.
::testing::AssertionResult same_cursor(Vt& vt, const PlainScreen& model, const Kind& k) {
    if (model.row > k.term_rows || model.col > k.term_cols) return ::testing::AssertionSuccess();
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt.vt), &pos);
    if (pos.row + 1 == model.row && pos.col + 1 == model.col) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the cursor is at " << pos.row + 1 << "," << pos.col + 1
                                         << ", the model's at " << model.row << "," << model.col;
}

std::string random_text(std::mt19937& rng, const PlainScreen& m) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int n = 0;
    switch (pick(0, 7)) {
    case 0: n = 0; break;                          // only ends the line
    case 1: n = pick(1, 5); break;                 // short
    case 2: n = m.cols - m.col + 1; break;         // just fits
    case 3: n = m.cols - m.col + 2; break;         // just does not
    case 4: n = m.cols; break;                     // a whole row
    case 5: n = pick(m.cols + 1, 3 * m.cols); break;  // wraps
    default: n = pick(1, m.cols); break;
    }
    const char* alphabet = pick(0, 3) == 0 ? "    " : " abcXYZ019[]/|\\-.";
    const int size = static_cast<int>(std::strlen(alphabet));
    std::string s;
    for (int i = 0; i < n; ++i) s += alphabet[pick(0, size - 1)];
    return s;
}

void Differential::run(const Kind& k, unsigned seed) {
    const TestPty pty(k.term_rows, k.term_cols);
    ASSERT_GE(pty.slave, 0);
    const int master = pty.master;
    const int slave = pty.slave;
    termios t{};
    ASSERT_EQ(::tcgetattr(slave, &t), 0);
    t.c_oflag = k.onlcr ? (OPOST | ONLCR) : 0;
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &t), 0);
    use_terminal(pty, k.bce ? "halvm-bce" : "halvm-plain");
    // The keys are read from the same terminal without waiting: after an
    // end step its keyboard is as found, and a poll then takes nothing.
    const int keys = ::open(::ttyname(slave), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(keys, 0);

    Vt vt(k.term_rows, k.term_cols);
    std::string sgr;
    auto feed = [&] {
        std::string bytes = k.bce ? g_sent : as_terminal_without_bce_sees(g_sent, sgr);
        if (k.onlcr) {
            std::string wire;
            for (char c : bytes) wire += c == '\n' ? std::string("\r\n") : std::string(1, c);
            bytes = wire;
        }
        vt.feed(bytes);
        g_sent.clear();
    };
    {
        Console console;
        console.start(ConsoleStreams{keys, slave});
        PlainScreen model(ScreenModel::accepted_rows(k.term_rows), ScreenModel::accepted_cols(k.term_cols));
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        console.clear_screen();
        model.clear();
        feed();
        ASSERT_TRUE(same_screen(vt, model, k)) << "after the first clear";
        for (int op = 1; op <= 80; ++op) {
            std::string what;
            const int choice = pick(0, 19);
            if (choice == 0) {
                console.clear_screen();
                model.clear();
                what = "clear_screen";
            } else if (choice < 8) {
                // Often the bottom row or the marker's place, else anywhere.
                const int r = choice == 1 ? model.rows : choice == 2 ? 3 : pick(1, model.rows);
                const int c = choice == 2 ? 37 % model.cols : pick(1, model.cols);
                console.move_cursor(r, c);
                model.row = r;
                model.col = c;
                what = "move_cursor " + std::to_string(r) + "," + std::to_string(c);
            } else if (choice == 8) {
                // An end step in the middle, and back: the cursor is where
                // the console's cursor is.
                console.hand_back();
                feed();
                vt.feed(end_step_bytes(master));
                ASSERT_TRUE(same_cursor(vt, model, k)) << "op " << op;
                // Back as after a stop: the continue as its handler notes
                // it, acted on at the console's next poll.
                note_continued();
                (void)console.poll_key();
                what = "end step and back";
            } else {
                const std::string text = random_text(rng, model);
                console.write_line(text);
                model.write_line(text);
                what = "write_line of " + std::to_string(text.size());
            }
            feed();
            ASSERT_TRUE(same_screen(vt, model, k)) << "seed " << seed << ", op " << op << ": " << what;
        }
        console.hand_back();
        feed();
        vt.feed(end_step_bytes(master));
        EXPECT_TRUE(same_cursor(vt, model, k)) << "seed " << seed;
    }
    ::close(keys);
}

TEST_F(Differential, RandomOperationsShowTheModelOnEveryKindOfTerminal) {
    const Kind kinds[] = {
        {25, 80, true, true},  {25, 80, false, true}, {25, 80, true, false}, {25, 80, false, false},
        {25, 40, true, true},  {25, 40, false, false}, {50, 80, true, false}, {43, 80, false, true},
        {100, 300, true, true}, {100, 300, false, false}, {30, 100, true, false}, {10, 20, false, true},
    };
    for (const Kind& k : kinds)
        for (unsigned seed = 1; seed <= 25; ++seed) {
            SCOPED_TRACE(std::to_string(k.term_cols) + "x" + std::to_string(k.term_rows) +
                         (k.bce ? " bce" : " no bce") + (k.onlcr ? " onlcr" : " raw"));
            run(k, seed);
            if (HasFatalFailure()) return;
        }
}

// A move back to where the cursor stands costs nothing; a move off the
// screen is an error wherever the cursor stands, also where raw output left
// the column one past the last, and before and after the end step.
TEST_F(Differential, MovesOffTheScreenAreErrorsWhereverTheCursorStands) {
    const TestPty pty(25, 80);
    ASSERT_GE(pty.slave, 0);
    use_terminal(pty, "halvm-bce");
    {
        Console console;
        console.start(ConsoleStreams{pty.slave, pty.slave});
        struct Place {
            int row;
            int col;
        };
        const Place off[] = {{0, 0}, {-1, -1}, {0, 5}, {5, 0}, {26, 1}, {1, 81}, {25, 81}, {4, 81}};
        auto expect_all_refused = [&](const char* when) {
            for (const Place p : off)
                EXPECT_THROW(console.move_cursor(p.row, p.col), RunTimeError)
                    << when << ": " << p.row << "," << p.col;
        };
        expect_all_refused("before any operation");
        console.clear_screen();
        expect_all_refused("after the clear");
        console.move_cursor(3, 37);
        g_sent.clear();
        console.move_cursor(3, 37);
        EXPECT_EQ(g_sent, "") << "the cursor is hidden: a move sends nothing";
        // Raw output that ends in the last column leaves the column at 81.
        console.move_cursor(4, 71);
        console.write_stdout("0123456789");
        expect_all_refused("with the column one past the last");
        console.move_cursor(25, 80);
        console.hand_back();
        expect_all_refused("after the end step");
    }
}

// With the key modes switched before anything is drawn, the end bytes a
// handler would send are the modes given back and nothing more; once the
// screen is drawn on with the cursor where it was, they also give back the
// saved cursor and show it.
TEST_F(Differential, EndBytesFollowWhatWasDoneNotOnlyWhereTheCursorIs) {
    write_entry(terminfo_, "xterm-halvm-test", true);
    const TestPty pty(25, 80);
    ASSERT_GE(pty.slave, 0);
    use_terminal(pty, "xterm-halvm-test");
    {
        Console console;
        console.start(ConsoleStreams{pty.slave, pty.slave});
        console.hold_key_modes();
        console.clear_screen();  // the cursor stays at row 1, column 1
        hand_back::give_back();  // as a signal's handler does, between two operations
        const std::string end = end_step_bytes(pty.master);
        EXPECT_NE(end.find("\x1b" "8"), std::string::npos) << "the saved cursor given back";
        EXPECT_NE(end.find("\x1b[?1036;1039r"), std::string::npos) << "the key modes given back";
    }
}

// The check above depends on libvterm erasing with the current pen, and on
// the filter taking that away for terminals without bce.
TEST(DifferentialCheck, LibvtermErasesWithThePenAndTheFilterUndoesIt) {
    Vt vt(2, 4);
    vt.feed("\x1b[0;37;40m\x1b[2J");
    VTermScreenCell cell{};
    vterm_screen_get_cell(vt.screen, VTermPos{1, 3}, &cell);
    EXPECT_TRUE(grey_on_black(cell)) << "libvterm has bce";
    Vt plain(2, 4);
    std::string sgr;
    plain.feed(as_terminal_without_bce_sees("\x1b[0;37;40m\x1b[2J", sgr));
    vterm_screen_get_cell(plain.screen, VTermPos{1, 3}, &cell);
    EXPECT_FALSE(grey_on_black(cell)) << "the filtered erase leaves default colours";
    plain.feed("x");
    vterm_screen_get_cell(plain.screen, VTermPos{0, 0}, &cell);
    EXPECT_TRUE(grey_on_black(cell)) << "and the pen is back for what follows";
}

}  // namespace
}  // namespace halvm::test
