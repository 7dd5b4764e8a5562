// The bytes the display sends for the model's operations, read back from a
// pipe: what the first operation sends, what a marker frame costs, that an
// unchanged screen sends nothing, clipping to a small terminal, the end
// bytes, repaint, and one write() per operation. A small VT reader checks
// that what a terminal would show is the model.

#include "console/posix/terminal_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/banner.h"
#include "console/screen_model.h"
#include "console/posix/sys_io.h"
#include "tests/unit/read_waiting.h"

namespace halvm {
namespace {

// The take-over (the save, then what the drawing relies on), the cursor
// hidden, grey on black.
const std::string kStart = std::string(kPlainTakeOver.put()) + "\x1b[?25l\x1b[0;37;40m";
// The end's give-back of the take-over, before the cursor is placed.
const std::string kGiveBack(kPlainTakeOver.give_back());
// A repaint draws again without saving the terminal's cursor again.
constexpr std::string_view kRedrawStart = "\x1b[?25l\x1b[0;37;40m";
constexpr std::string_view kClear = "\x1b[H\x1b[2J";

// What a clear of an 80x25 grid sends on a terminal that erases in its own
// colours: the erase, then every row as grey-on-black spaces, each row
// after the first behind a CUP (the last column defers the wrap).
std::string cleared_grid() {
    std::string s(kClear);
    for (int r = 1; r <= 25; ++r) s += (r == 1 ? "" : "\x1b[" + std::to_string(r) + "H") + std::string(80, ' ');
    return s;
}

constexpr DisplayTraits kBce{true, {}};

int g_writes = 0;

ssize_t counting_write(int fd, const void* buf, std::size_t n) {
    ++g_writes;
    return ::write(fd, buf, n);
}

// A display drawing into a pipe, with write() calls counted through the seam.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        int p[2];
        ASSERT_EQ(::pipe(p), 0);
        read_fd_ = p[0];
        write_fd_ = p[1];
        ASSERT_EQ(::fcntl(read_fd_, F_SETFL, O_NONBLOCK), 0);
        saved_ = sys_io();
        sys_io().write = counting_write;
        g_writes = 0;
    }
    void TearDown() override {
        sys_io() = saved_;
        ::close(read_fd_);
        ::close(write_fd_);
    }

    // Everything sent since the last call.
    std::string sent() { return test::read_waiting(read_fd_); }

    // The end bytes for the model's cursor, as the hand-back sends them.
    static std::string end_of(TerminalDisplay& d, const ScreenModel& m) {
        if (!d.needs_end()) return "";
        char buf[64];
        const std::size_t n = d.format_end(buf, sizeof buf, m.cursor_row(), m.cursor_col());
        d.handed_back();
        return {buf, n};
    }

    // One console operation as the console does it: the model, then one present.
    std::string op_clear(ScreenModel& m, TerminalDisplay& d) {
        m.clear();
        d.present(m);
        return sent();
    }
    std::string op_write(ScreenModel& m, TerminalDisplay& d, std::string_view text) {
        m.write_line(text);
        d.present(m);
        return sent();
    }
    std::string op_move(ScreenModel& m, TerminalDisplay& d, int row, int col) {
        EXPECT_TRUE(m.move_cursor(row, col));
        d.present(m);
        return sent();
    }

    int read_fd_ = -1;
    int write_fd_ = -1;
    SysIo saved_{};
};

// Reads the sequences the display uses (cursor moves, ED 2, SGR, DECTCEM,
// BS, CR, LF, G0's designation, SI, IRM, DECOM, DECLRMM) into a grid of its
// own size, as a VT terminal does, and records anything a terminal would do
// wrong with them or that depends on the terminal: a move outside it, a
// character into a deferred wrap, a relative move while the wrap is
// deferred (terminals differ there), a CR the line discipline was said to
// change, an LF, CUU or CUD (a scroll region or newline mode the terminal
// was found in changes where they go), a character drawn before the
// character set and modes the drawing relies on were put in force (the
// terminal is found as an earlier program left it), an unknown sequence.
struct FakeVt {
    FakeVt(int rows, int cols, bool bce = false, CursorRules rules = {})
        : rows(rows), cols(cols), bce(bce), rules(rules),
          cells(static_cast<std::size_t>(rows * cols), '#'), pens(cells.size(), "shell") {}

    int rows;
    int cols;
    bool bce;
    CursorRules rules;
    std::vector<char> cells;
    std::vector<std::string> pens;
    std::string pen = "shell";
    int row = 1;
    int col = 1;
    bool wrap_pending = false;
    bool cursor_shown = true;
    // Found not known: set by ESC ( B, SI, CSI 4 l, CSI ? 6 l and CSI ? 69 l.
    bool g0_ascii = false;
    bool shifted_in = false;
    bool replace_mode = false;
    bool origin_off = false;
    bool margins_off = false;
    // A terminal that has lost what it showed but keeps the state the
    // take-over put in force (a resize).
    FakeVt& taken_over() {
        g0_ascii = shifted_in = replace_mode = origin_off = margins_off = true;
        return *this;
    }
    // As xterm saves them: the character sets and origin mode with the cursor.
    struct Saved {
        int row = 1;
        int col = 1;
        std::string pen;
        bool g0_ascii = false;
        bool shifted_in = false;
        bool origin_off = false;
    } saved;
    std::vector<std::string> faults;

    char at(int r, int c) const { return cells[static_cast<std::size_t>((r - 1) * cols + c - 1)]; }
    const std::string& pen_at(int r, int c) const {
        return pens[static_cast<std::size_t>((r - 1) * cols + c - 1)];
    }

    void feed(std::string_view s) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            const char ch = s[i];
            if (ch == '\b' || ch == '\r' || ch == '\n') {
                control(ch);
                continue;
            }
            if (ch == '\x0f') {
                shifted_in = true;
                continue;
            }
            if (ch != '\x1b') {
                put(ch);
                continue;
            }
            if (i + 1 < s.size() && (s[i + 1] == '7' || s[i + 1] == '8')) {
                save_or_restore(s[++i] == '7');
                continue;
            }
            if (i + 2 < s.size() && s[i + 1] == '(') {
                g0_ascii = s[i + 2] == 'B';
                i += 2;
                continue;
            }
            if (i + 1 >= s.size() || s[i + 1] != '[') {
                faults.push_back("ESC not followed by [, 7 or 8");
                continue;
            }
            std::size_t j = i + 2;
            std::string params;
            while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';' ||
                                    s[j] == '?'))
                params += s[j++];
            if (j >= s.size()) {
                faults.push_back("cut sequence");
                return;
            }
            csi(params, s[j]);
            i = j;
        }
    }

    void control(char ch) {
        if (ch == '\r' && !rules.plain_cr) faults.push_back("CR that the tty may change");
        if (ch == '\n') faults.push_back("LF, which a scroll region or newline mode found in force changes");
        if (wrap_pending) faults.push_back("control byte while the wrap is deferred");
        wrap_pending = false;
        if (ch == '\b' && col > 1) --col;
        if (ch == '\r') col = 1;
        if (ch == '\n') {
            if (row == rows) faults.push_back("LF on the bottom row scrolls the terminal");
            row = std::min(row + 1, rows);
        }
    }

    // A parameter as ECMA-48 reads it: missing or 0 stands for 1.
    static int param(const std::string& params, std::size_t index) {
        std::size_t start = 0;
        for (std::size_t k = 0; k < index; ++k) {
            start = params.find(';', start);
            if (start == std::string::npos) return 1;
            ++start;
        }
        const int v = std::atoi(params.c_str() + start);
        return v == 0 ? 1 : v;
    }

    void move(int r, int c, const std::string& what) {
        if (r < 1 || r > rows || c < 1 || c > cols) faults.push_back(what + " outside");
        row = std::clamp(r, 1, rows);
        col = std::clamp(c, 1, cols);
        wrap_pending = false;
    }

    void relative(int r, int c, const std::string& what) {
        if (wrap_pending) faults.push_back(what + " while the wrap is deferred");
        move(r, c, what);
    }
    // CUU and CUD stop at the margins of a scroll region found in force.
    void between_rows(int r, const std::string& what) {
        faults.push_back(what + ", which a scroll region found in force stops at its margin");
        relative(r, col, what);
    }

    void csi(const std::string& params, char final) {
        const int n = param(params, 0);
        switch (final) {
        case 'H': move(n, param(params, 1), "CUP " + params); break;
        case 'G': relative(row, n, "CHA"); break;
        case 'd': relative(n, col, "VPA"); break;
        case 'A': between_rows(row - n, "CUU"); break;
        case 'B': between_rows(row + n, "CUD"); break;
        case 'C': relative(row, col + n, "CUF"); break;
        case 'D': relative(row, col - n, "CUB"); break;
        case 'J':
            if (params != "2") faults.push_back("ED " + params);
            for (std::size_t k = 0; k < cells.size(); ++k) cells[k] = ' ', pens[k] = bce ? pen : "default";
            break;
        case 'm': pen = params; break;
        case 'l':
        case 'h': set_modes(params, final == 'h'); break;
        default: faults.push_back(std::string("unexpected CSI ") + params + final);
        }
    }

    void set_modes(const std::string& params, bool on) {
        if (params == "?25")
            cursor_shown = on;
        else if (params == "4" && !on)
            replace_mode = true;
        else if (params == "?6;69" && !on)
            origin_off = margins_off = true;
        else
            faults.push_back(std::string("mode ") + params + (on ? "h" : "l"));
    }

    // DECSC and DECRC: the cursor's place, the pen, the character sets and
    // origin mode.
    void save_or_restore(bool save) {
        if (save) {
            saved = {row, col, pen, g0_ascii, shifted_in, origin_off};
            return;
        }
        if (saved.pen.empty()) faults.push_back("DECRC with nothing saved");
        move(saved.row, saved.col, "DECRC");
        pen = saved.pen;
        g0_ascii = saved.g0_ascii;
        shifted_in = saved.shifted_in;
        origin_off = saved.origin_off;
    }

    void put(char ch) {
        if (static_cast<unsigned char>(ch) < 32 || ch == 127) faults.push_back("control byte");
        if (!(g0_ascii && shifted_in && replace_mode && origin_off && margins_off))
            faults.push_back("character drawn in the state the terminal was found in");
        if (wrap_pending) {
            faults.push_back("character into a deferred wrap at " + std::to_string(row));
            return;
        }
        cells[static_cast<std::size_t>((row - 1) * cols + col - 1)] = ch;
        pens[static_cast<std::size_t>((row - 1) * cols + col - 1)] = pen;
        if (col == cols)
            wrap_pending = true;
        else
            ++col;
    }
};

// What the terminal shows equals the model wherever the two overlap, and
// every cell of that overlap is grey on black.
void expect_shows_model(const FakeVt& vt, const ScreenModel& m) {
    EXPECT_TRUE(vt.faults.empty()) << vt.faults.front();
    for (int r = 1; r <= std::min(vt.rows, m.rows()); ++r)
        for (int c = 1; c <= std::min(vt.cols, m.cols()); ++c) {
            ASSERT_EQ(vt.at(r, c), m.at(r, c).ch) << "cell " << r << "," << c;
            ASSERT_EQ(vt.pen_at(r, c), "0;37;40") << "cell " << r << "," << c;
        }
}

TEST_F(DisplayTest, TheFirstOperationHidesTheCursorAndSetsTheColourFirst) {
    {
        ScreenModel m(25, 80);
        TerminalDisplay d;
        d.start(write_fd_, 25, 80);
        EXPECT_EQ(op_clear(m, d), std::string(kStart) + cleared_grid());
    }
    {
        // Background-colour erase blanks the grid grey on black by itself.
        ScreenModel m(25, 80);
        TerminalDisplay d;
        d.start(write_fd_, 25, 80, kBce);
        EXPECT_EQ(op_clear(m, d), std::string(kStart) + std::string(kClear));
    }
    {
        // A write first: the row it covers is drawn whole behind the start bytes.
        ScreenModel m(25, 80);
        TerminalDisplay d;
        d.start(write_fd_, 25, 80);
        EXPECT_EQ(op_write(m, d, "hi"), std::string(kStart) + "\x1b[Hhi" + std::string(78, ' '));
    }
    {
        // Even a first operation that changes no cell hides the cursor.
        ScreenModel m(25, 80);
        TerminalDisplay d;
        d.start(write_fd_, 25, 80);
        EXPECT_EQ(op_write(m, d, ""), kStart);
        EXPECT_EQ(op_move(m, d, 3, 37), "");
    }
    {
        ScreenModel m(25, 80);
        TerminalDisplay d;
        d.start(write_fd_, 25, 80);
        EXPECT_EQ(op_move(m, d, 3, 37), kStart);
        EXPECT_EQ(op_move(m, d, 3, 37), "") << "only once";
    }
}

// The display knows where the terminal's cursor stopped after the last
// frame, so a later frame costs a backspace and its middle character.
TEST_F(DisplayTest, AMarkerFrameSendsOnlyTheCellsThatChange) {
    for (const DisplayTraits& traits : {DisplayTraits{}, kBce}) {
        SCOPED_TRACE(traits.background_erase ? "bce" : "no bce");
        ScreenModel m(25, 80);
        TerminalDisplay d;
        d.start(write_fd_, 25, 80, traits);
        op_clear(m, d);
        for (std::string_view line : kBanner) op_write(m, d, line);

        // A cursor move alone sends nothing: the cursor is hidden.
        EXPECT_EQ(op_move(m, d, kMarkerRow, kMarkerCol), "");
        EXPECT_EQ(op_write(m, d, "[|]"), "\x1b[3;37H[|]");
        // The next frame differs from it in the middle cell only.
        op_move(m, d, kMarkerRow, kMarkerCol);
        EXPECT_EQ(op_write(m, d, "[/]"), "\b\b/");
        op_move(m, d, kMarkerRow, kMarkerCol);
        EXPECT_EQ(op_write(m, d, "[\\]"), "\b\\");
        // Something else drawn in between: the cursor is found again.
        ASSERT_TRUE(m.move_cursor(20, 5));
        EXPECT_EQ(op_write(m, d, "x"), "\x1b[20;5Hx");
        op_move(m, d, kMarkerRow, kMarkerCol);
        EXPECT_EQ(op_write(m, d, "[|]"), "\x1b[3;38H|");
    }
}

TEST_F(DisplayTest, AnUnchangedScreenSendsNothing) {
    ScreenModel m(25, 80);
    TerminalDisplay d;
    d.start(write_fd_, 25, 80);
    op_clear(m, d);
    op_move(m, d, 3, 37);
    op_write(m, d, "[|]");
    const int writes = g_writes;
    // The same frame again: the row is marked but no cell differs.
    op_move(m, d, 3, 37);
    EXPECT_EQ(op_write(m, d, "[|]"), "");
    // Blanks over blanks, and a present with nothing to draw.
    ASSERT_TRUE(m.move_cursor(10, 1));
    EXPECT_EQ(op_write(m, d, "    "), "");
    d.present(m);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(g_writes, writes) << "no empty write() either";
}

// A clear erases the terminal, and sends the grid's blanks themselves only
// where the erase leaves the terminal's own colours; the banner after it
// sends only its visible text, not its leading blanks.
TEST_F(DisplayTest, ClearSendsTheGridsBlanksOnlyWithoutBackgroundErase) {
    {
        ScreenModel m(25, 80);
        TerminalDisplay d;
        d.start(write_fd_, 25, 80);
        op_clear(m, d);
        EXPECT_EQ(op_write(m, d, "                             Brought to you by...."),
                  "\x1b[1;30HBrought to you by....");
        EXPECT_EQ(op_write(m, d, ""), "");
        for (std::string_view line : kBanner) op_write(m, d, line);
        EXPECT_EQ(op_clear(m, d), cleared_grid());
    }
    {
        ScreenModel m(25, 80);
        TerminalDisplay d;
        d.start(write_fd_, 25, 80, kBce);
        op_clear(m, d);
        EXPECT_EQ(op_write(m, d, "                             Brought to you by...."),
                  "\x1b[30GBrought to you by....");
        for (std::string_view line : kBanner) op_write(m, d, line);
        EXPECT_EQ(op_clear(m, d), kClear);
    }
}

// Every operation of a run, a scroll and a wrap included, on terminals of
// several sizes: nothing is sent outside the terminal, and what it shows is
// the model's top left corner.
TEST_F(DisplayTest, WhatTheTerminalShowsIsTheModelClippedToIt) {
    struct Size {
        int rows;
        int cols;
    };
    const DisplayTraits kinds[] = {{false, {false}}, {true, {false}}, {true, {true}}, {false, {true}}};
    for (const Size t : {Size{25, 80}, Size{25, 40}, Size{20, 10}, Size{10, 20}, Size{40, 120},
                         Size{50, 80}, Size{24, 79}})
    for (const DisplayTraits& traits : kinds) {
        SCOPED_TRACE(std::to_string(t.cols) + "x" + std::to_string(t.rows) + (traits.background_erase ? " bce" : "") +
                     (traits.rules.plain_cr ? " cr" : ""));
        ScreenModel m(ScreenModel::accepted_rows(t.rows), ScreenModel::accepted_cols(t.cols));
        TerminalDisplay d;
        d.start(write_fd_, t.rows, t.cols, traits);
        FakeVt vt(t.rows, t.cols, traits.background_erase, traits.rules);
        auto step = [&](const std::string& bytes) {
            vt.feed(bytes);
            expect_shows_model(vt, m);
        };
        step(op_clear(m, d));
        for (std::string_view line : kBanner) step(op_write(m, d, line));
        for (int tick = 1; tick <= 80; ++tick) {
            step(op_move(m, d, kMarkerRow, kMarkerCol));
            if (tick % 10 == 0) step(op_write(m, d, kMarkerFrames[(tick / 10 - 1) % 4]));
        }
        // Fill to the bottom, scroll, wrap, write on the bottom row.
        for (int n = 0; n < 12; ++n)
            step(op_write(m, d, std::string(static_cast<std::size_t>(n * 7), static_cast<char>('a' + n))));
        step(op_move(m, d, m.rows(), 1));
        step(op_write(m, d, std::string(static_cast<std::size_t>(m.cols() + 5), 'B')));
        EXPECT_FALSE(vt.cursor_shown);
        vt.feed(end_of(d, m));
        EXPECT_TRUE(vt.faults.empty()) << vt.faults.front();
        EXPECT_TRUE(vt.cursor_shown);
        EXPECT_EQ(vt.pen, "shell") << "the attributes found at start come back";
        EXPECT_EQ(vt.row, std::min(m.cursor_row(), t.rows));
        EXPECT_EQ(vt.col, std::min(m.cursor_col(), t.cols));
    }
}

// A terminal of a size the console does not take is blanked whole at the
// first operation, whatever it is, so nothing of the shell's is left
// beside or below the grid.
TEST_F(DisplayTest, ATerminalOfAnotherSizeIsBlankedWholeByTheFirstOperation) {
    for (const auto& [rows, cols] : {std::pair{40, 120}, std::pair{10, 20}, std::pair{24, 80}})
    for (const DisplayTraits& traits : {DisplayTraits{}, kBce}) {
        SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows) + (traits.background_erase ? " bce" : ""));
        ScreenModel m(ScreenModel::accepted_rows(rows), ScreenModel::accepted_cols(cols));
        TerminalDisplay d;
        d.start(write_fd_, rows, cols, traits);
        FakeVt vt(rows, cols, traits.background_erase);
        vt.feed(op_write(m, d, "hello"));
        EXPECT_TRUE(vt.faults.empty()) << vt.faults.front();
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= cols; ++c)
                ASSERT_EQ(vt.at(r, c), r == 1 && c <= 5 ? "hello"[c - 1] : ' ') << r << "," << c;
    }
    // An accepted size is not: the first write draws its own row only.
    ScreenModel m(25, 80);
    TerminalDisplay d;
    d.start(write_fd_, 25, 80);
    FakeVt vt(25, 80);
    vt.feed(op_write(m, d, "hello"));
    EXPECT_EQ(vt.at(2, 1), '#');
}

// DECRC first, as it moves the cursor too; then the console's cursor.
TEST_F(DisplayTest, TheEndGivesBackTheSavedStateThenPlacesAndShowsTheCursor) {
    ScreenModel m(25, 80);
    TerminalDisplay d;
    d.start(write_fd_, 25, 80);
    op_clear(m, d);
    for (std::string_view line : kBanner) op_write(m, d, line);
    op_move(m, d, 3, 37);
    op_write(m, d, "[\\]");
    EXPECT_EQ(end_of(d, m), kGiveBack + "\x1b[4H\x1b[?25h");
    EXPECT_FALSE(d.needs_end()) << "the end is sent once";

    // Ended by a key before the frame: the cursor at the marker's place.
    ScreenModel m2(25, 80);
    TerminalDisplay d2;
    d2.start(write_fd_, 25, 80);
    op_clear(m2, d2);
    op_move(m2, d2, 3, 37);
    EXPECT_EQ(end_of(d2, m2), kGiveBack + "\x1b[3;37H\x1b[?25h");
}

TEST_F(DisplayTest, TheEndKeepsTheCursorInsideASmallerTerminal) {
    ScreenModel m(25, 80);
    TerminalDisplay d;
    d.start(write_fd_, 10, 20);
    op_clear(m, d);
    op_move(m, d, 24, 70);
    EXPECT_EQ(end_of(d, m), kGiveBack + "\x1b[10;20H\x1b[?25h");
}

TEST_F(DisplayTest, NoEndWhenNoOperationReachedTheTerminal) {
    ScreenModel m(25, 80);
    TerminalDisplay d;
    d.start(write_fd_, 25, 80);
    EXPECT_FALSE(d.needs_end());

    TerminalDisplay none;
    none.start(-1, 25, 80);
    m.clear();
    none.present(m);
    EXPECT_FALSE(none.needs_end());
    EXPECT_EQ(g_writes, 0);
}

TEST_F(DisplayTest, FormatEndFitsTheBufferItIsGiven) {
    TerminalDisplay d;
    d.start(write_fd_, 50, 80);
    char buf[64];
    const std::size_t n = d.format_end(buf, sizeof buf, 50, 80);
    EXPECT_EQ(std::string_view(buf, n), kGiveBack + "\x1b[50;80H\x1b[?25h");
    char small[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_LE(d.format_end(small, 5, 50, 80), 5u);
    EXPECT_EQ(small[5], 'x') << "nothing past the capacity";
}

TEST_F(DisplayTest, RepaintSendsTheWholeVisibleGridAgain) {
    ScreenModel m(25, 80);
    TerminalDisplay d;
    d.start(write_fd_, 25, 80);
    FakeVt vt(25, 80);
    vt.feed(op_clear(m, d));
    for (std::string_view line : kBanner) vt.feed(op_write(m, d, line));
    op_move(m, d, 3, 37);
    vt.feed(op_write(m, d, "[-]"));

    // The terminal lost what it showed (a resize).
    FakeVt lost(25, 80);
    lost.taken_over();
    const int writes = g_writes;
    d.repaint(m);
    const std::string bytes = sent();
    EXPECT_EQ(g_writes, writes + 1);
    EXPECT_EQ(bytes.substr(0, kRedrawStart.size()), kRedrawStart) << "a resize saves nothing again";
    lost.feed(bytes);
    expect_shows_model(lost, m);
    EXPECT_FALSE(lost.cursor_shown);

    // On a smaller terminal only what it shows, and nothing outside it.
    d.set_terminal_size(10, 20);
    FakeVt small(10, 20);
    small.taken_over();
    d.repaint(m);
    small.feed(sent());
    expect_shows_model(small, m);

    // Drawing goes on from there: the next change alone is sent.
    d.set_terminal_size(25, 80);
    d.repaint(m);
    sent();
    op_move(m, d, 3, 37);
    EXPECT_EQ(op_write(m, d, "[\\]"), "\x1b[3;38H\\");
}

// The first operation (a clear), then a move to the marker.
void to_marker(ScreenModel& m, TerminalDisplay& d) {
    m.clear();
    d.present(m);
    ASSERT_TRUE(m.move_cursor(3, 37));
    d.cursor_moved(m);
}

// A move to where the console's cursor stands has nothing to do only on a
// display that has taken the terminal over and not handed it back, and only
// for a place on the grid; whatever renews the end lets the next move
// through, and that move settles the place again. Each case brings the
// display to a state with the model's cursor at the marker (or past the
// last column), and says whether a move there may be skipped.
TEST_F(DisplayTest, AMoveToTheCursorIsFreeOnlyOnADisplayInStep) {
    struct Case {
        const char* state;
        void (*reach)(ScreenModel&, TerminalDisplay&);
        int col;  // of the move asked for, on the marker's row
        bool free;
    };
    const Case cases[] = {
        {"before the first operation",
         [](ScreenModel& m, TerminalDisplay&) { ASSERT_TRUE(m.move_cursor(3, 37)); }, 37, false},
        {"moved there on a display in step", [](ScreenModel& m, TerminalDisplay& d) { to_marker(m, d); }, 37, true},
        {"another place than the cursor's", [](ScreenModel& m, TerminalDisplay& d) { to_marker(m, d); }, 38, false},
        {"written there (a line's end)",
         [](ScreenModel& m, TerminalDisplay& d) {
             to_marker(m, d);
             ASSERT_TRUE(m.move_cursor(2, 1));
             m.write_line("x");
             d.present(m);
             EXPECT_EQ(m.cursor(), (CursorAt{3, 1}));
         },
         1, true},
        {"handed back",
         [](ScreenModel& m, TerminalDisplay& d) {
             to_marker(m, d);
             d.handed_back();
         },
         37, false},
        {"handed back, then moved there",
         [](ScreenModel& m, TerminalDisplay& d) {
             to_marker(m, d);
             d.handed_back();
             d.cursor_moved(m);
         },
         37, false},
        {"no terminal to draw on",
         [](ScreenModel& m, TerminalDisplay& d) {
             d.start(-1, 25, 80);
             to_marker(m, d);
         },
         37, false},
        {"raw output left the cursor past the last column",
         [](ScreenModel& m, TerminalDisplay& d) {
             to_marker(m, d);
             ASSERT_TRUE(m.move_cursor(3, 1));
             m.write_output(std::string(80, 'x'));
             d.present(m);
             EXPECT_EQ(m.cursor(), (CursorAt{3, 81}));
         },
         81, false},
        {"resized and repainted",
         [](ScreenModel& m, TerminalDisplay& d) {
             to_marker(m, d);
             d.set_terminal_size(30, 90);
             d.repaint(m);
         },
         37, false},
        {"resized, then moved there again",
         [](ScreenModel& m, TerminalDisplay& d) {
             to_marker(m, d);
             d.set_terminal_size(30, 90);
             d.repaint(m);
             d.cursor_moved(m);
         },
         37, true},
        {"taken again after a stop",
         [](ScreenModel& m, TerminalDisplay& d) {
             to_marker(m, d);
             d.handed_back();
             d.retake(m, true);
         },
         37, false},
        {"key modes changed", [](ScreenModel& m, TerminalDisplay& d) {
             to_marker(m, d);
             d.set_key_modes({"<on>", "<off>"});
         },
         37, false},
    };
    for (const Case& c : cases) {
        ScreenModel m(25, 80);
        TerminalDisplay d;
        d.start(write_fd_, 25, 80, kBce);
        c.reach(m, d);
        const int row = m.cursor_row();
        EXPECT_EQ(d.move_is_free(row, c.col), c.free) << c.state;
        // Never a place off the screen, whatever was settled.
        EXPECT_FALSE(d.move_is_free(0, 0)) << c.state;
        sent();
    }
}

TEST_F(DisplayTest, AfterTheEndOnlyRetakeDrawsAgain) {
    ScreenModel m(25, 80);
    TerminalDisplay d;
    d.start(write_fd_, 25, 80);
    FakeVt vt(25, 80);
    vt.feed(op_clear(m, d));
    vt.feed(op_write(m, d, "text"));
    vt.feed(end_of(d, m));
    ASSERT_FALSE(d.needs_end());
    EXPECT_EQ(vt.pen, "shell");
    // A repaint now (a late resize) would hide the cursor the end has shown.
    d.repaint(m);
    EXPECT_EQ(sent(), "");

    // Taken again after a stop: what the terminal has then is saved again.
    vt.pen = "shell, later";
    d.retake(m, true);
    const std::string again = sent();
    EXPECT_EQ(again.substr(0, kStart.size()), kStart);
    vt.feed(again);
    expect_shows_model(vt, m);
    EXPECT_FALSE(vt.cursor_shown);
    EXPECT_TRUE(d.needs_end());
    vt.feed(end_of(d, m));
    EXPECT_EQ(vt.pen, "shell, later");

    // Taken again with nothing given back in between: nothing saved again.
    d.retake(m, false);
    EXPECT_EQ(sent().substr(0, kRedrawStart.size()), kRedrawStart);
}

// The terminal's key modes go on with the first operation, ahead of the
// colour reset that undoes any misreading of them, and off first in the end
// bytes; on again only where the terminal was given back and is saved
// again. Without a drawing (halvm-keys) they are switched on their own, and
// the end is just them.
TEST_F(DisplayTest, KeyModesOnWithTheFirstOperationAndOffFirstAtTheEnd) {
    const KeyModes modes{"<on>", "<off>"};
    const std::string end_at_marker = kGiveBack + "\x1b[3;37H\x1b[?25h";
    ScreenModel m(25, 80);
    TerminalDisplay d;
    d.start(write_fd_, 25, 80);
    d.set_key_modes(modes);
    EXPECT_FALSE(d.needs_end());
    EXPECT_TRUE(op_clear(m, d).starts_with(std::string("<on>") + std::string(kStart)));
    d.repaint(m);  // a resize: no second switch
    EXPECT_EQ(sent().find("<on>"), std::string::npos);
    op_move(m, d, 3, 37);
    char buf[64];
    EXPECT_EQ(std::string_view(buf, d.format_end(buf, sizeof buf, 3, 37)), "<off>" + end_at_marker);
    d.retake(m, false);  // a continue with nothing given back
    EXPECT_EQ(sent().find("<on>"), std::string::npos);
    d.retake(m, true);   // given back by a stop's handler
    EXPECT_TRUE(sent().starts_with("<on>"));
    d.handed_back();
    EXPECT_FALSE(d.needs_end());

    TerminalDisplay keys;
    keys.start(write_fd_, 25, 80);
    keys.set_key_modes(modes);
    keys.hold_key_modes();
    keys.hold_key_modes();
    EXPECT_EQ(sent(), "<on>") << "switched once";
    ASSERT_TRUE(keys.needs_end());
    EXPECT_EQ(std::string_view(buf, keys.format_end(buf, sizeof buf, 1, 1)), "<off>");
    keys.retake(m, false);
    EXPECT_EQ(sent(), "");
    keys.retake(m, true);
    EXPECT_EQ(sent(), "<on>");
    keys.handed_back();
    EXPECT_FALSE(keys.needs_end());

    TerminalDisplay none;  // a family without key modes
    none.start(write_fd_, 25, 80);
    none.hold_key_modes();
    EXPECT_EQ(sent(), "");
    EXPECT_FALSE(none.needs_end());
}

// Each operation's effect reaches the terminal in one write(), however
// many rows it changes.
TEST_F(DisplayTest, OneWritePerOperation) {
    ScreenModel m(25, 80);
    TerminalDisplay d;
    d.start(write_fd_, 25, 80);
    auto writes_for = [&](auto&& op) {
        const int before = g_writes;
        op();
        return g_writes - before;
    };
    EXPECT_EQ(writes_for([&] { op_clear(m, d); }), 1);
    for (std::string_view line : kBanner)
        EXPECT_EQ(writes_for([&] { op_write(m, d, line); }), line.empty() ? 0 : 1) << line;
    EXPECT_EQ(writes_for([&] { op_move(m, d, 24, 1); }), 0);
    // A scroll redraws 24 rows: still one write.
    EXPECT_EQ(writes_for([&] { op_write(m, d, std::string(81, 's')); }), 1);
    EXPECT_EQ(writes_for([&] { d.repaint(m); sent(); }), 1);
    EXPECT_EQ(writes_for([&] { d.retake(m, true); sent(); }), 1);
}

}  // namespace
}  // namespace halvm
