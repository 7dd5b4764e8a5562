// A terminal found in a state that an earlier program left: the state's
// bytes reach libvterm first, then what halvm sent on a real pty: a full
// run, a run ended by a key, a full run on a tty that passes LF through. The screen is the clean run's, cell by cell
// with the cursor; and a probe written after the run (characters, LFs, a
// wrap, an overwrite) lands as it does in the state the terminal is in
// then without halvm: the found state wherever libvterm's DECRC gives it
// back or halvm leaves it alone, else the state the take-over put in force.

#include <gtest/gtest.h>
#include <termios.h>
#include <vterm.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/pty_harness.h"

namespace halvm::test {
namespace {

constexpr int kRows = 25;
constexpr int kCols = 80;

struct FoundState {
    const char* name;
    std::string_view bytes;
    // The state a probe finds after the run, in libvterm.
    std::string_view left;
};

void PrintTo(const FoundState& s, std::ostream* os) { *os << s.name; }

// libvterm 0.1.4 saves the cursor and the pen with DECSC, not the character
// sets nor origin mode (xterm, tmux, kitty and urxvt save the sets; xterm,
// st, tmux and kitty origin mode: docs/terminal-state.md), so here those go
// as halvm put them; insert mode and left/right margin mode no terminal
// saves, and halvm leaves them off. A scroll region, newline mode and
// autowrap halvm does not touch: the region's rows, where its bottom lies
// among the banner's, show that no move of halvm's between rows is an LF.
// (libvterm wraps no line at a DECSLRM margin: that row draws right here
// either way; xterm does, and was checked by hand.)
const FoundState kStates[] = {
    {"clean",                   "",                       ""},
    {"g0_line_drawing",         "\x1b(0",                 ""},
    {"g1_shifted_in",           "\x1b)0\x0e",             "\x1b)0"},
    {"insert_mode",             "\x1b[4h",                ""},
    {"origin_mode",             "\x1b[5;20r\x1b[?6h",     "\x1b[5;20r"},
    {"scroll_region",           "\x1b[5;20r",             "\x1b[5;20r"},
    {"scroll_region_in_banner", "\x1b[9;12r",             "\x1b[9;12r"},
    {"left_right_margins",      "\x1b[?69h\x1b[1;30s",    ""},
    {"newline_mode",            "\x1b[20h",               "\x1b[20h"},
    {"autowrap_off",            "\x1b[?7l",               "\x1b[?7l"},
    {"pen",                     "\x1b[1;7;31m",           "\x1b[1;7;31m"},
};

// Each place a found state shows: a line-drawing character, a CUP in origin
// mode, an LF at a scroll region's bottom and in newline mode, a line that
// runs past a right margin or the last column, a character over another in
// insert mode. Fed straight to the terminal, LFs untranslated.
constexpr std::string_view kProbe =
    "\x1b[1;60Hqx"
    "\x1b[20;10Ha\nb"
    "\x1b[22;75H0123456789"
    "\x1b[24;1Hcd\x1b[24;1HX";

struct Cell {
    std::string text;
    bool bold = false;
    bool reverse = false;
    int fg = -1;
    int bg = -1;
    bool operator==(const Cell&) const = default;
};

std::string to_utf8(std::uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

int colour(const VTermColor& c, bool fg) {
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -2;
}

// A terminal that was sent `bytes`, read back.
struct Shown {
    std::vector<Cell> cells;  // row-major
    int cursor_row = 0;
    int cursor_col = 0;

    explicit Shown(const std::string& bytes) {
        VTerm* vt = vterm_new(kRows, kCols);
        vterm_set_utf8(vt, 1);
        VTermScreen* screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
        vterm_input_write(vt, bytes.data(), bytes.size());
        vterm_screen_flush_damage(screen);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) {
                VTermScreenCell v{};
                vterm_screen_get_cell(screen, VTermPos{r, c}, &v);
                cells.push_back({v.chars[0] == 0 ? " " : to_utf8(v.chars[0]), v.attrs.bold != 0,
                                 v.attrs.reverse != 0, colour(v.fg, true), colour(v.bg, false)});
            }
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
        cursor_row = pos.row + 1;
        cursor_col = pos.col + 1;
        vterm_free(vt);
    }
    const Cell& at(int row, int col) const { return cells[static_cast<std::size_t>((row - 1) * kCols + col - 1)]; }
    // The screen's characters, a line a row, trailing blanks left out.
    std::string text() const {
        std::string s;
        for (int r = 1; r <= kRows; ++r) {
            std::string line;
            for (int c = 1; c <= kCols; ++c) line += at(r, c).text;
            s += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
        }
        return s;
    }
};

// The cells that the probe fills on a terminal in the state the run leaves,
// as they show on `screen`.
std::string probe_cells(const Shown& probe_alone, const Shown& screen) {
    std::string s;
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kCols; ++c) {
            if (probe_alone.at(r, c) == Cell{" "}) continue;
            const Cell& shown = screen.at(r, c);
            s += "(" + std::to_string(r) + "," + std::to_string(c) + ")'" + shown.text + "'" +
                 (shown.bold ? " bold" : "") + (shown.reverse ? " reverse" : "") + " fg " +
                 std::to_string(shown.fg) + " bg " + std::to_string(shown.bg) + "\n";
        }
    return s;
}

struct RunKind {
    const char* name;
    bool ended_by_key;
    bool plain_lf;  // the tty passes LF through: a move down by LF would be cheapest
};
constexpr RunKind kRuns[] = {
    {"full run", false, false},
    {"ended by a key", true, false},
    {"full run, LF passed through", false, true},
};

// What halvm sent to the pty.
std::string halvm_output(const RunKind& run) {
    PtyOptions o;
    o.program = binary("halvm");
    o.rows = kRows;
    o.cols = kCols;
    o.env = {{"XTERM_VERSION", "XTerm(379)"}};
    o.unset_env = {"NO87"};
    if (run.ended_by_key) o.typed_before = "x";
    if (run.plain_lf) o.adjust_termios = [](termios& t) { t.c_oflag &= ~static_cast<tcflag_t>(ONLCR); };
    const PtyResult r = run_on_pty(o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.left_in_queue, "");
    return r.output;
}

class FoundStateTest : public ::testing::TestWithParam<FoundState> {};

TEST_P(FoundStateTest, DrawsAsOnACleanTerminalAndLeavesTheProbeAsFound) {
    const FoundState& state = GetParam();
    for (const RunKind& run : kRuns) {
        SCOPED_TRACE(run.name);
        const std::string output = halvm_output(run);
        ASSERT_FALSE(output.empty());
        if (run.ended_by_key) {
            EXPECT_EQ(output.find("[\\]"), std::string::npos) << "the wait went on";
        }

        const Shown clean(output);
        const Shown found(std::string(state.bytes) + output);
        EXPECT_EQ(found.text(), clean.text());
        EXPECT_TRUE(found.cells == clean.cells) << "the colours and attributes";
        EXPECT_EQ(found.cursor_row, clean.cursor_row);
        EXPECT_EQ(found.cursor_col, clean.cursor_col);

        const Shown probe_alone(std::string(state.left) + std::string(kProbe));
        const Shown after(std::string(state.bytes) + output + std::string(kProbe));
        EXPECT_EQ(probe_cells(probe_alone, after), probe_cells(probe_alone, probe_alone));
    }
}

INSTANTIATE_TEST_SUITE_P(States, FoundStateTest, ::testing::ValuesIn(kStates),
                         [](const ::testing::TestParamInfo<FoundState>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace halvm::test
