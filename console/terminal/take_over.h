#pragma once
// The take-over: what the display sends at its first screen operation (and
// again after a stop and a continue) to save the terminal's state and put in
// force what its drawing relies on, and what the end sends to give the
// saved state back. A terminal may be found as an earlier program left it;
// each thing the drawing needs put right is one row of kTakeOverRows, in the
// order it is sent, with the terminals it is sent to. A row for a new found
// state goes here, and its case into tests/e2e/found_state_test.cpp; which
// terminal gives back what is in docs/terminal-state.md.

#include <cstddef>
#include <iterator>
#include <string_view>

#include "console/terminal/terminal_family.h"

namespace halvm {

// The terminals a row is sent to: every one, only those of one family or
// every one but those, or only one terminal program (known where $TERM and
// the environment agree, terminal_family.h).
struct SentTo {
    enum class Rule : unsigned char { every, only, every_but, only_program };
    Rule rule = Rule::every;
    TerminalFamily family = TerminalFamily::other;
    TerminalProgram program = TerminalProgram::unknown;

    constexpr bool includes(TerminalFamily f, TerminalProgram p) const {
        switch (rule) {
        case Rule::only: return f == family;
        case Rule::every_but: return f != family;
        case Rule::only_program: return p == program && p != TerminalProgram::unknown;
        case Rule::every: break;
        }
        return true;
    }
};
inline constexpr SentTo kEveryTerminal{};
constexpr SentTo only(TerminalFamily f) { return {SentTo::Rule::only, f}; }
constexpr SentTo every_but(TerminalFamily f) { return {SentTo::Rule::every_but, f}; }
constexpr SentTo only(TerminalProgram p) { return {SentTo::Rule::only_program, TerminalFamily::other, p}; }

struct TakeOverRow {
    // Sent at the take-over, after the rows before it.
    std::string_view put;
    // Sent at the end, before the give-back of the rows before it (the last
    // put is the first undone) and before the cursor is placed; empty for a
    // state the terminal's own restore gives back, or that is left as a
    // reset would leave it.
    std::string_view give_back;
    SentTo to = kEveryTerminal;
};

// The first row saves what the rest change: DECSC keeps the cursor's place
// and the attributes, and, where the terminal keeps them there, the
// character sets and origin mode; at the end the attributes are reset first,
// for a terminal that ignores DECRC, and DECRC (which moves the cursor too)
// gives them back. The others put in force what the drawing relies on: G0 =
// ASCII shifted into GL (`cat` of a binary file leaves the line-drawing set
// in), replace mode (insert mode would push each frame into the row),
// origin mode off (moves would count from a scroll region's top) and
// left/right margin mode off (CR, BS and the wrap would stop at its
// margins). Replace mode and the full width stay after the end, as a reset
// would leave them: no terminal saves them, and asking needs a reply.
//
// Where a terminal differs:
// - The Linux console has only G0 and G1 (ESC * and ESC + designate
//   nothing there, and what follows them may print). Its SO also lets the
//   character set win over UTF-8 decoding, and SI ends that, which its DECRC
//   does not bring back; so it gets G1 = ASCII, and whichever of the two is
//   in GL draws ASCII while SO's effect stays for DECRC's G1 to have.
//   Everywhere else SI is needed: after LS2 or LS3, G2 or G3 is in GL.
// - urxvt's DECSC keeps no origin mode; its XTSAVE and XTRESTORE of mode 6
//   do. Only urxvt gets them: a terminal that ignores the '?' may take
//   "CSI s" for its own cursor save, the slot ESC 7 filled. XTRESTORE comes
//   before DECRC, since switching origin mode homes the cursor.
inline constexpr TakeOverRow kTakeOverRows[] = {
    {"\x1b" "7", "\x1b[0m\x1b" "8"},                 // DECSC; SGR 0, DECRC
    {"\x1b[?6s", "\x1b[?6r", only(TerminalProgram::urxvt)},  // XTSAVE, XTRESTORE: origin mode
    {"\x1b(B", ""},                                  // G0 = ASCII
    {"\x0f", "", every_but(TerminalFamily::linux_console)},  // SI: G0 into GL
    {"\x1b)B", "", only(TerminalFamily::linux_console)},     // G1 = ASCII
    {"\x1b[4l", ""},                                 // IRM off: replace mode
    {"\x1b[?6;69l", ""},                             // DECOM, DECLRMM off
};

// The rows for one terminal, joined: what its take-over sends and what its
// end sends for them. Fixed room: the display keeps them from its start,
// and the end's part is copied into the bytes a signal handler sends.
class TakeOver {
public:
    static constexpr std::size_t kMaxPut = 48;
    static constexpr std::size_t kMaxGiveBack = 24;

    constexpr TakeOver(TerminalFamily family, TerminalProgram program) {
        for (const TakeOverRow& row : kTakeOverRows)
            if (row.to.includes(family, program))
                for (char c : row.put) put_[put_len_++] = c;
        for (std::size_t i = std::size(kTakeOverRows); i-- > 0;)
            if (kTakeOverRows[i].to.includes(family, program))
                for (char c : kTakeOverRows[i].give_back) give_back_[give_back_len_++] = c;
    }

    constexpr std::string_view put() const { return {put_, put_len_}; }
    constexpr std::string_view give_back() const { return {give_back_, give_back_len_}; }

private:
    char put_[kMaxPut]{};
    char give_back_[kMaxGiveBack]{};
    std::size_t put_len_ = 0;
    std::size_t give_back_len_ = 0;
};

// The take-over of a terminal that no row tells apart.
inline constexpr TakeOver kPlainTakeOver{TerminalFamily::other, TerminalProgram::unknown};

namespace detail {
constexpr bool take_over_rows_fit() {
    std::size_t put = 0;
    std::size_t give_back = 0;
    for (const TakeOverRow& row : kTakeOverRows) {
        put += row.put.size();
        give_back += row.give_back.size();
    }
    return put <= TakeOver::kMaxPut && give_back <= TakeOver::kMaxGiveBack;
}
}  // namespace detail
// Every row at once fits, whichever terminal the rows are chosen for.
static_assert(detail::take_over_rows_fit());

}  // namespace halvm
