// The pause's sequence against a recording console: the calls of a full
// run in order, the end right after the poll that takes a key, and the
// banner texts themselves.

#include "app/wait_utility.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/banner.h"
#include "console/key_text.h"

namespace halvm {
namespace {

struct Ended {};  // thrown by end_program to stop the sequence

struct Call {
    enum Kind { clear, write, move, poll } kind;
    std::string text;  // write
    int row = 0;       // move
    int col = 0;
};

// Records every call; poll number `key_at` (1-based) returns `key`, every
// other poll the empty text.
struct RecordingConsole {
    std::vector<Call> calls;
    int polls = 0;
    int key_at = 0;
    KeyText key;
    int ends = 0;

    void clear_screen() { calls.push_back({Call::clear, {}, 0, 0}); }
    void write_line(std::string_view text) { calls.push_back({Call::write, std::string(text), 0, 0}); }
    void move_cursor(int row, int col) { calls.push_back({Call::move, {}, row, col}); }
    KeyText poll_key() {
        calls.push_back({Call::poll, {}, 0, 0});
        ++polls;
        return polls == key_at ? key : KeyText::none();
    }
    [[noreturn]] void end_program() {
        ++ends;
        throw Ended{};
    }

    void run() {
        try {
            run_wait_utility(*this);
        } catch (const Ended&) {
            return;
        }
        ADD_FAILURE() << "the sequence returned without end_program";
    }
};

const std::vector<std::string> kFrames = {"[|]", "[/]", "[-]", "[\\]"};

// Checks the calls of the wait from index `i` on: per tick a move to 3,37,
// a frame on ticks 10..80, a poll. Returns the number of ticks seen.
int check_ticks(const RecordingConsole& c, std::size_t i) {
    int ticks = 0;
    while (i < c.calls.size()) {
        const int tick = ticks % 80 + 1;
        ++ticks;
        const Call& move = c.calls[i++];
        EXPECT_EQ(move.kind, Call::move) << "tick " << ticks;
        EXPECT_EQ(move.row, 3);
        EXPECT_EQ(move.col, 37);
        if (tick % 10 == 0) {
            EXPECT_LT(i, c.calls.size());
            if (i >= c.calls.size()) return ticks;
            const Call& w = c.calls[i++];
            EXPECT_EQ(w.kind, Call::write) << "tick " << ticks;
            EXPECT_EQ(w.text, kFrames[static_cast<std::size_t>((tick / 10 - 1) % 4)]) << "tick " << ticks;
        }
        EXPECT_LT(i, c.calls.size());
        if (i >= c.calls.size()) return ticks;
        EXPECT_EQ(c.calls[i++].kind, Call::poll) << "tick " << ticks;
        if (::testing::Test::HasFailure()) return ticks;
    }
    return ticks;
}

int count(const RecordingConsole& c, Call::Kind kind) {
    int n = 0;
    for (const Call& call : c.calls) n += call.kind == kind;
    return n;
}

TEST(WaitUtilityTest, AFullRunMakesEveryCallInOrderThenEnds) {
    RecordingConsole c;
    c.run();
    ASSERT_EQ(c.ends, 1);
    ASSERT_GE(c.calls.size(), 16u);
    EXPECT_EQ(c.calls[0].kind, Call::clear);
    for (std::size_t n = 0; n < 15; ++n) {
        EXPECT_EQ(c.calls[1 + n].kind, Call::write);
        EXPECT_EQ(c.calls[1 + n].text, kBanner[n]);
    }
    EXPECT_EQ(check_ticks(c, 16), 8000);
    EXPECT_EQ(count(c, Call::clear), 1);
    EXPECT_EQ(count(c, Call::move), 8000);
    EXPECT_EQ(count(c, Call::write), 15 + 800);
    EXPECT_EQ(count(c, Call::poll), 8000);
    // The last call before the end is the poll of lap 100, tick 80, right
    // after its frame "[\]".
    EXPECT_EQ(c.calls.back().kind, Call::poll);
    EXPECT_EQ(c.calls[c.calls.size() - 2].text, "[\\]");
}

struct KeyCase {
    int poll;           // the poll that returns the key
    int frames;         // frames written by then
    const char* last;   // the last frame written, or "" for none
};

void PrintTo(const KeyCase& k, std::ostream* os) { *os << "poll " << k.poll; }

class KeyEndsTheWaitTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyEndsTheWaitTest, RightAfterThatPoll) {
    const KeyCase k = GetParam();
    RecordingConsole c;
    c.key_at = k.poll;
    c.key = KeyText::character('a');
    c.run();
    ASSERT_EQ(c.ends, 1);
    EXPECT_EQ(c.calls.back().kind, Call::poll) << "nothing after the poll that took the key";
    EXPECT_EQ(c.polls, k.poll);
    EXPECT_EQ(check_ticks(c, 16), k.poll);
    EXPECT_EQ(count(c, Call::write) - 15, k.frames);
    EXPECT_EQ(count(c, Call::move), k.poll);
    std::string last;
    for (std::size_t i = 16; i < c.calls.size(); ++i)
        if (c.calls[i].kind == Call::write) last = c.calls[i].text;
    EXPECT_EQ(last, k.last);
}

INSTANTIATE_TEST_SUITE_P(Polls, KeyEndsTheWaitTest,
                         ::testing::Values(KeyCase{1, 0, ""}, KeyCase{9, 0, ""},
                                           KeyCase{10, 1, "[|]"}, KeyCase{11, 1, "[|]"},
                                           KeyCase{40, 4, "[\\]"}, KeyCase{50, 5, "[|]"},
                                           KeyCase{80, 8, "[\\]"}, KeyCase{81, 8, "[\\]"},
                                           KeyCase{90, 9, "[|]"}, KeyCase{7999, 799, "[-]"},
                                           KeyCase{8000, 800, "[\\]"}));

TEST(WaitUtilityTest, AnyNonEmptyKeyTextEndsTheWaitAndTheEmptyOneDoesNot) {
    const KeyText ends[] = {KeyText::extended(59), KeyText::extended(72), KeyText::character(0),
                            KeyText::character(3), KeyText::character(255)};
    for (const KeyText& key : ends) {
        RecordingConsole c;
        c.key_at = 25;
        c.key = key;
        c.run();
        EXPECT_EQ(c.polls, 25) << "key of " << key.size() << " bytes";
        EXPECT_EQ(c.ends, 1);
    }
    // A dropped key gives the empty text at that poll: the wait runs on.
    RecordingConsole c;
    c.key_at = 25;
    c.key = KeyText::none();
    c.run();
    EXPECT_EQ(c.polls, 8000);
    EXPECT_EQ(c.ends, 1);
}

// The texts as the user sees them, written out here rather than taken
// from the table under test.
TEST(WaitUtilityTest, BannerTexts) {
    const std::string fixed[] = {
        "Press any key to abort...",
        "",
        "30 Second Halvermot Utility Running",
        "",
        "",
        "                             Brought to you by....",
        "",
        "                               Quorvanthile BBS",
        "",
        "                                   22 Nodes!",
        "",
        "                                950 Conferences",
        "",
    };
    const std::size_t lengths[] = {25, 0, 35, 0, 0, 50, 0, 47, 0, 44, 0, 47, 0, 51, 51};
    ASSERT_EQ(kBanner.size(), 15u);
    for (std::size_t n = 0; n < 15; ++n) EXPECT_EQ(kBanner[n].size(), lengths[n]) << "line " << n + 1;
    for (std::size_t n = 0; n < 13; ++n) EXPECT_EQ(kBanner[n], fixed[n]) << "line " << n + 1;

    // Lines 14 and 15: 27 blanks, a dial-in number "(ddd) ddd-dddd" in
    // columns 28..41, then the line speed with its blank in column 42.
    const std::string_view speeds[] = {" 2400 Baud", " 9600 Baud"};
    for (std::size_t n = 0; n < 2; ++n) {
        const std::string_view line = kBanner[13 + n];
        SCOPED_TRACE(std::string(line));
        ASSERT_EQ(line.size(), 51u);
        EXPECT_EQ(line.substr(0, 27), std::string(27, ' '));
        const std::string_view number = line.substr(27, 14);
        const std::string_view form = "(ddd) ddd-dddd";
        for (std::size_t i = 0; i < form.size(); ++i) {
            if (form[i] == 'd')
                EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(number[i]))) << "column " << 28 + i;
            else
                EXPECT_EQ(number[i], form[i]) << "column " << 28 + i;
        }
        EXPECT_EQ(line.substr(41), speeds[n]);
    }
    for (std::string_view line : kBanner)
        for (char ch : line) EXPECT_TRUE(ch >= 32 && ch <= 126) << "printable ASCII only";
}

}  // namespace
}  // namespace halvm
