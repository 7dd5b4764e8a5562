// A terminal found in a state that an earlier program left: the state's
// bytes reach libvterm first, then what halvm sent on a real pty: a full
// run, a run ended by a key, a full run on a tty that passes LF through.
// The screen is the clean run's, cell by cell, with the cursor where the
// end's move puts it; and a probe written after the run (characters, LFs,
// a wrap, an overwrite) lands as it does in the state the terminal is in
// then without halvm: the found state wherever the terminal's restore
// gives it back or halvm leaves it alone, else the state the take-over put
// in force. Each run is made for a terminal (halvm told which by its
// environment) and read back as that terminal would show it: libvterm, with
// what that terminal does otherwise put in by the test.

#include <gtest/gtest.h>
#include <termios.h>
#include <vterm.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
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
    // Given back besides, on a terminal whose restore keeps the character
    // sets, or origin mode.
    std::string_view sets = {};
    std::string_view origin = {};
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
    {"g0_line_drawing",         "\x1b(0",                 "",              "\x1b(0"},
    {"g1_shifted_in",           "\x1b)0\x0e",             "\x1b)0",        "\x0e"},
    {"insert_mode",             "\x1b[4h",                ""},
    {"origin_mode",             "\x1b[5;20r\x1b[?6h",     "\x1b[5;20r",    "",         "\x1b[?6h"},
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

// The bytes a terminal is sent, split at its controls: a character, a
// control byte, an ESC sequence (ESC, any intermediates, the final byte) or
// a CSI sequence. Calls `piece` with each in turn.
template <class Piece>
void each_piece(std::string_view bytes, Piece&& piece) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t end = i + 1;
        if (bytes[i] == '\x1b' && end < bytes.size()) {
            if (bytes[end] == '[') {
                ++end;
                while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
            } else {
                while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x2f) ++end;
            }
            end = std::min(end + 1, bytes.size());
        }
        piece(bytes.substr(i, end - i));
        i = end;
    }
}

// Whether a CSI sequence is "CSI ? Pm `final`" with 6 among its parameters.
bool private_mode_6(std::string_view csi, char final) {
    if (csi.size() < 4 || csi[2] != '?' || csi.back() != final) return false;
    std::string_view params = csi.substr(3, csi.size() - 4);
    while (!params.empty()) {
        const std::size_t semi = params.find(';');
        if (params.substr(0, semi) == "6") return true;
        if (semi == std::string_view::npos) break;
        params.remove_prefix(semi + 1);
    }
    return false;
}

// The DEC line-drawing set's glyphs for 0x5f to 0x7e.
constexpr std::string_view kLineDrawing[] = {
    " ", "◆", "▒", "␉", "␌", "␍", "␊", "°", "±", "␤", "␋", "┘", "┐", "┌", "└", "┼",
    "⎺", "⎻", "─", "⎼", "⎽", "├", "┤", "┴", "┬", "│", "≤", "≥", "π", "≠", "£", "·"};

// The Linux console's character sets, as its driver keeps them (measured
// on the console itself, cells read from /dev/vcsa): G0 and G1 only (ESC *
// and ESC + designate nothing, and the byte after them prints), G1 the
// line-drawing set after a reset; SO shifts G1 in and lets the set win over
// UTF-8 decoding, SI shifts G0 in and ends that; ESC 7 saves G0, G1 and the
// shift, ESC 8 gives those back and leaves the rest. Its sequences are taken
// out here and its characters put in as the console draws them.
std::string linux_console_sets(std::string_view bytes) {
    struct Sets {
        bool line_drawing[2] = {false, true};
        int shifted = 0;
    };
    Sets sets;
    Sets saved;
    bool utf8 = true;
    bool sets_win = false;  // SO's effect
    std::string out;
    each_piece(bytes, [&](std::string_view p) {
        if (p.size() == 3 && p[0] == '\x1b' && (p[1] == '(' || p[1] == ')')) {
            sets.line_drawing[p[1] == ')' ? 1 : 0] = p[2] == '0';
        } else if (p.size() >= 2 && p[0] == '\x1b' && (p[1] == '*' || p[1] == '+')) {
            out += p.substr(2);
        } else if (p == "\x0e" || p == "\x0f") {
            sets.shifted = p == "\x0e" ? 1 : 0;
            sets_win = p == "\x0e";
        } else if (p == "\x1b%G" || p == "\x1b%@") {
            utf8 = p == "\x1b%G";
        } else if (p == "\x1b" "7" || p == "\x1b" "8") {
            if (p == "\x1b" "7") saved = sets; else sets = saved;
            out += p;
        } else if (p.size() == 1 && p[0] >= 0x5f && p[0] <= 0x7e && sets.line_drawing[sets.shifted] &&
                   (!utf8 || sets_win)) {
            out += kLineDrawing[p[0] - 0x5f];
        } else {
            out += p;
        }
    });
    return out;
}

// urxvt's XTSAVE and XTRESTORE of origin mode (`CSI ? 6 s`, `CSI ? 6 r`),
// which libvterm lacks: the restore becomes the set or reset of the mode as
// it was at the save. (Its DECSC keeps no origin mode, as libvterm's.)
std::string urxvt_origin_save(std::string_view bytes) {
    bool origin = false;
    bool saved = false;
    std::string out;
    each_piece(bytes, [&](std::string_view p) {
        if (private_mode_6(p, 'h') || private_mode_6(p, 'l')) origin = p.back() == 'h';
        if (private_mode_6(p, 's')) {
            saved = origin;
        } else if (private_mode_6(p, 'r')) {
            origin = saved;
            out += saved ? "\x1b[?6h" : "\x1b[?6l";
        } else {
            out += p;
        }
    });
    return out;
}

// A terminal a run is made for: the environment halvm gets there, what the
// terminal is sent before anything else, and what it does that libvterm
// does not.
struct TerminalModel {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    std::string_view mode;  // sent first, before the found state
    std::string (*shows)(std::string_view);  // the bytes as libvterm is to read them; null: as sent
    bool keeps_sets;    // its restore gives the character sets back
    bool keeps_origin;  // origin mode comes back
};

const TerminalModel kTerminals[] = {
    {"xterm", {{"XTERM_VERSION", "XTerm(379)"}}, "", nullptr, false, false},  // libvterm as it is
    {"linux_console", {{"TERM", "linux"}}, "", linux_console_sets, true, false},
    {"linux_console_utf8_off", {{"TERM", "linux"}}, "\x1b%@", linux_console_sets, true, false},
    {"urxvt", {{"TERM", "rxvt-unicode-256color"}, {"COLORTERM", "rxvt-xpm"}}, "", urxvt_origin_save, false, true},
};

void PrintTo(const TerminalModel& t, std::ostream* os) { *os << t.name; }

// The state a probe finds after the run on this terminal.
std::string left_after(const TerminalModel& t, const FoundState& s) {
    return std::string(s.left) + std::string(t.keeps_sets ? s.sets : "") + std::string(t.keeps_origin ? s.origin : "");
}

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

    Shown(const TerminalModel& terminal, const std::string& sent) {
        const std::string all = std::string(terminal.mode) + sent;
        const std::string bytes = terminal.shows != nullptr ? terminal.shows(all) : all;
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

// What halvm sent to the pty, told it runs in `terminal`.
std::string halvm_output(const RunKind& run, const TerminalModel& terminal) {
    PtyOptions o;
    o.program = binary("halvm");
    o.rows = kRows;
    o.cols = kCols;
    o.env = terminal.env;
    o.unset_env = {"NO87"};
    // The harness's xterm names itself; elsewhere nothing else is named.
    if (std::none_of(o.env.begin(), o.env.end(), [](const auto& e) { return e.first == "XTERM_VERSION"; }))
        o.unset_env.push_back("XTERM_VERSION");
    if (run.ended_by_key) o.typed_before = "x";
    if (run.plain_lf) o.adjust_termios = [](termios& t) { t.c_oflag &= ~static_cast<tcflag_t>(ONLCR); };
    const PtyResult r = run_on_pty(o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.left_in_queue, "");
    return r.output;
}

class FoundStateTest : public ::testing::TestWithParam<std::tuple<TerminalModel, FoundState>> {};

TEST_P(FoundStateTest, DrawsAsOnACleanTerminalAndLeavesTheProbeAsFound) {
    const auto& [terminal, state] = GetParam();
    const std::string left = left_after(terminal, state);
    for (const RunKind& run : kRuns) {
        SCOPED_TRACE(run.name);
        const std::string output = halvm_output(run, terminal);
        ASSERT_FALSE(output.empty());
        if (run.ended_by_key) {
            EXPECT_EQ(output.find("[\\]"), std::string::npos) << "the wait went on";
        }

        const Shown clean(terminal, output);
        const Shown found(terminal, std::string(state.bytes) + output);
        EXPECT_EQ(found.text(), clean.text());
        EXPECT_TRUE(found.cells == clean.cells) << "the colours and attributes";
        // The end's move, as it counts in the state given back: from a
        // scroll region's top where origin mode comes back.
        const Shown moved(terminal, left + "\x1b[" + std::to_string(clean.cursor_row) + ";" +
                                        std::to_string(clean.cursor_col) + "H");
        EXPECT_EQ(found.cursor_row, moved.cursor_row);
        EXPECT_EQ(found.cursor_col, moved.cursor_col);

        const Shown probe_alone(terminal, left + std::string(kProbe));
        const Shown after(terminal, std::string(state.bytes) + output + std::string(kProbe));
        EXPECT_EQ(probe_cells(probe_alone, after), probe_cells(probe_alone, probe_alone));
    }
}

INSTANTIATE_TEST_SUITE_P(States, FoundStateTest,
                         ::testing::Combine(::testing::ValuesIn(kTerminals), ::testing::ValuesIn(kStates)),
                         [](const ::testing::TestParamInfo<FoundStateTest::ParamType>& i) {
                             return std::string(std::get<0>(i.param).name) + "_" + std::get<1>(i.param).name;
                         });

}  // namespace
}  // namespace halvm::test
