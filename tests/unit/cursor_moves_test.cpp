// The cheapest cursor moves, case by case: what each choice costs, and that
// the choice is right where two are close. Between rows only absolute
// moves: a scroll region or newline mode the terminal was found in would
// stop CUU and CUD at a margin and scroll or return on an LF.

#include "console/terminal/cursor_moves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace halvm {
namespace {

constexpr CursorRules kNoCr{false};
constexpr CursorRules kCr{true};

std::string move(CursorAt from, CursorAt to, CursorRules rules = kNoCr, const Cell* row = nullptr) {
    char buf[kMaxMoveBytes];
    const std::size_t n = cursor_move(buf, from, to, rules, row);
    return std::string(buf, n);
}

TEST(CursorMoves, TheCheapestWayForEachKindOfStep) {
    struct Case {
        CursorAt from;
        CursorAt to;
        CursorRules rules;
        const char* bytes;
        const char* why;
    };
    const Case cases[] = {
        {{3, 37}, {3, 37}, kNoCr, "",              "already there"},
        {{0, 0},  {1, 1},  kNoCr, "\x1b[H",        "not known: CUP, home without digits"},
        {{0, 0},  {4, 1},  kNoCr, "\x1b[4H",       "not known: column 1 left out"},
        {{0, 0},  {3, 37}, kNoCr, "\x1b[3;37H",    "not known: both"},
        {{3, 39}, {3, 38}, kNoCr, "\b",            "one left: BS"},
        {{3, 40}, {3, 38}, kNoCr, "\b\b",          "two left: BS BS"},
        {{3, 40}, {3, 37}, kNoCr, "\b\b\b",        "three left: still BS, ESC[3D is 4"},
        {{3, 45}, {3, 37}, kNoCr, "\x1b[8D",       "eight left: CUB"},
        {{3, 45}, {3, 1},  kNoCr, "\x1b[G",        "to column 1: CHA without digits"},
        {{3, 45}, {3, 1},  kCr,   "\r",            "to column 1 with a plain CR"},
        {{3, 45}, {3, 3},  kCr,   "\x1b[3G",      "CHA beats CR then CUF"},
        {{3, 10}, {3, 11}, kNoCr, "\x1b[C",        "one right: CUF without digits"},
        {{3, 10}, {3, 30}, kNoCr, "\x1b[30G",      "twenty right: CHA ties CUF, CHA kept"},
        {{1, 26}, {3, 1},  kNoCr, "\x1b[3H",       "down to column 1: CUP"},
        {{1, 26}, {3, 1},  kCr,   "\x1b[3H",       "down to column 1 with a plain CR: still CUP"},
        {{14, 52}, {15, 28}, kNoCr, "\x1b[15;28H", "down a row, far left: CUP"},
        {{14, 52}, {15, 52}, kNoCr, "\x1b[15d",    "down a row, same column: VPA, never CUD"},
        {{14, 52}, {15, 52}, kCr,   "\x1b[15d",    "and never LF"},
        {{14, 52}, {15, 1},  kCr,   "\x1b[15H",    "down a row to column 1: CUP, never CR LF"},
        {{20, 52}, {3, 52},  kNoCr, "\x1b[3d",     "far up, same column: VPA"},
        {{4, 1},   {3, 1},   kNoCr, "\x1b[3H",     "one up: CUP, never CUU"},
        {{4, 30},  {3, 30},  kNoCr, "\x1b[3d",     "one up, same column: VPA"},
        {{4, 1},   {3, 37},  kNoCr, "\x1b[3;37H",  "up and across: CUP"},
    };
    for (const Case& c : cases) EXPECT_EQ(move(c.from, c.to, c.rules), c.bytes) << c.why;
}

// Cells already shown in grey may be written again to step right over
// them: cheaper than CUF for up to three.
TEST(CursorMoves, StepsRightByWritingShownCellsAgain) {
    std::vector<Cell> row(80, Cell{'.', kGreyOnBlack});
    row[10] = Cell{'a', kGreyOnBlack};
    row[11] = Cell{'b', kGreyOnBlack};
    EXPECT_EQ(move({3, 11}, {3, 13}, kNoCr, row.data()), "ab");
    EXPECT_EQ(move({3, 11}, {3, 14}, kNoCr, row.data()), "ab.");
    EXPECT_EQ(move({3, 11}, {3, 16}, kNoCr, row.data()), "\x1b[5C") << "five: CUF";
    EXPECT_EQ(move({3, 45}, {3, 3}, kCr, row.data()), "\r..") << "CR, then two cells";
    // A cell whose colour is not the display's (not known, or the
    // terminal's own blank) is never written again.
    row[11].colour = 0xFE;
    EXPECT_EQ(move({3, 11}, {3, 13}, kNoCr, row.data()), "\x1b[2C");
    EXPECT_EQ(move({3, 11}, {3, 13}, kNoCr, nullptr), "\x1b[2C");
}

// No case is longer than the room the display leaves for a move.
TEST(CursorMoves, EveryMoveFitsTheRoomForIt) {
    std::size_t longest = 0;
    char buf[kMaxMoveBytes];
    for (const CursorRules rules : {kNoCr, kCr})
        for (int r0 = 0; r0 <= 50; r0 += 7)
            for (int r = 1; r <= 999; r = r * 3 + 1)
                for (int c = 1; c <= 999; c = c * 3 + 1) {
                    const CursorAt from{r0, r0 == 0 ? 0 : 999};
                    longest = std::max(longest, cursor_move(buf, from, {r, c}, rules, nullptr));
                }
    EXPECT_LE(longest, kMaxMoveBytes);
    EXPECT_GE(longest, 10u) << "CUP with three digits each is among them";
}

}  // namespace
}  // namespace halvm
