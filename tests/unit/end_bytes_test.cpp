// The end bytes kept ready for the signal handlers: the current slot
// always holds the bytes for where the console's cursor is, going back to
// the place before the last only switches slots, and a signal that comes
// inside the write of a take-over finds the bytes that undo all of it in
// place, and runs only once the write has ended.

#include "console/posix/end_bytes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "app/banner.h"
#include "console/posix/hand_back.h"
#include "console/posix/terminal_display.h"
#include "console/screen_model.h"
#include "console/terminal/key_modes.h"
#include "tests/unit/give_back_pipe.h"

namespace halvm {
namespace {

std::string published() { return std::string(EndBytes::published()); }

// Each step places the cursor somewhere; the bytes published after it, and
// whether a move there may be skipped.
TEST(EndBytesTest, TheCurrentSlotHoldsTheBytesForTheLastPlace) {
    hand_back::forget();
    EndBytes end;
    const CursorAt a{3, 37};
    const CursorAt b{4, 1};
    const CursorAt c{24, 1};
    end.keep(a, "A", true);
    end.keep(b, "B", false);
    EXPECT_EQ(published(), "B");
    EXPECT_EQ(end.console_at(), b);
    EXPECT_FALSE(end.settled_at(4, 1)) << "kept as not movable";
    EXPECT_FALSE(end.settled_at(3, 37)) << "not the cursor's place now";

    // Back and forth between the two: switched to, nothing made again.
    EXPECT_TRUE(end.follow(a));
    EXPECT_EQ(published(), "A");
    EXPECT_EQ(end.console_at(), a);
    EXPECT_TRUE(end.settled_at(3, 37));
    EXPECT_TRUE(end.follow(a)) << "already there";
    EXPECT_EQ(published(), "A");
    EXPECT_TRUE(end.follow(b));
    EXPECT_EQ(published(), "B");
    EXPECT_FALSE(end.settled_at(3, 37));

    // A third place has to be made, and then takes the slot of the place
    // before the last.
    EXPECT_FALSE(end.follow(c));
    EXPECT_EQ(published(), "B") << "nothing published until it is kept";
    end.keep(c, "C", true);
    EXPECT_EQ(published(), "C");
    EXPECT_FALSE(end.follow(a)) << "its bytes were overwritten";
    EXPECT_TRUE(end.follow(b));
    EXPECT_EQ(published(), "B");
    EXPECT_TRUE(end.follow(c));
    EXPECT_TRUE(end.settled_at(24, 1));

    // Forgotten: nothing holds for either place, and no move is skipped,
    // but a handler still finds the last bytes until new ones are kept.
    end.forget();
    EXPECT_FALSE(end.follow(c));
    EXPECT_FALSE(end.follow(b));
    EXPECT_FALSE(end.settled_at(24, 1));
    EXPECT_FALSE(end.settled_at(-1, -1));
    EXPECT_EQ(published(), "C");

    EndBytes::withdraw();
    EXPECT_EQ(published(), "");
}

TEST(EndBytesTest, BytesPastTheMostThereCanBeAreCut) {
    hand_back::forget();
    EndBytes end;
    const std::string long_end(EndBytes::kMaxBytes + 10, 'x');
    end.keep({1, 1}, long_end, false);
    EXPECT_EQ(published(), long_end.substr(0, EndBytes::kMaxBytes));
    end.keep({2, 1}, "", false);
    EXPECT_EQ(published(), "") << "nothing to end";
}

class EndBytesTakeOverTest : public test::GiveBackPipe {};

// A signal raised in the middle of the take-over's write is held until the
// write is over, and its give-back then sends the bytes published for it.
TEST_F(EndBytesTakeOverTest, ASignalInsideTheWriteRunsAfterItWithTheBytesInPlace) {
    EndBytes end;
    end.keep({1, 1}, "OLD", true);
    end.take_over({3, 37}, "UNDO", true, [&] {
        ASSERT_EQ(::write(write_fd_, "HEAD", 4), 4);
        ::raise(SIGUSR1);
        ASSERT_EQ(::write(write_fd_, "TAIL", 4), 4);
    });
    EXPECT_EQ(sent(), "HEADTAILUNDO");
    EXPECT_TRUE(end.settled_at(3, 37));
    EXPECT_FALSE(end.follow({1, 1})) << "the slot before holds nothing that is still right";
    hand_back::give_back();
    EXPECT_EQ(sent(), "") << "owed once";
}

// Through the display: after every operation of a wait, and after what
// changes the bytes for a place (the key modes, a resize's repaint), the
// bytes a handler would send are those for the console's cursor.
TEST_F(EndBytesTakeOverTest, ThePublishedBytesFollowTheConsolesCursor) {
    ScreenModel m(25, 80);
    TerminalDisplay d;
    d.start(write_fd_, 25, 80, DisplayTraits{true, {}});
    d.set_key_modes(KeyModes{"<on>", "<off>"});
    auto expect_end_for_cursor = [&](const std::string& step) {
        SCOPED_TRACE(step);
        char want[EndBytes::kMaxBytes];
        const std::size_t n = d.format_end(want, sizeof want, m.cursor_row(), m.cursor_col());
        EXPECT_EQ(published(), std::string(want, n));
        sent();
    };
    m.clear();
    d.present(m);
    expect_end_for_cursor("clear");
    for (std::string_view line : kBanner) {
        m.write_line(line);
        d.present(m);
        expect_end_for_cursor("banner line");
    }
    for (int tick = 1; tick <= 30; ++tick) {
        const std::string step = "tick " + std::to_string(tick);
        if (!d.settled_at(kMarkerRow, kMarkerCol)) {
            ASSERT_TRUE(m.move_cursor(kMarkerRow, kMarkerCol));
            d.cursor_placed(m);
        }
        expect_end_for_cursor(step + ", move");
        if (tick % 10 == 0) {
            m.write_line(kMarkerFrames[static_cast<std::size_t>(tick / 10 - 1)]);
            d.present(m);
            expect_end_for_cursor(step + ", frame");
        }
    }
    d.set_key_modes(KeyModes{"<ON>", "<OFF>"});
    d.renew_end(m);
    expect_end_for_cursor("other key modes");
    d.set_terminal_size(10, 20);
    d.repaint(m);
    expect_end_for_cursor("a smaller terminal");
    ASSERT_TRUE(m.move_cursor(24, 70));
    d.cursor_placed(m);
    expect_end_for_cursor("a place outside it");
    d.handed_back();
    EXPECT_EQ(published(), "") << "nothing left to end";
}

// halvm-keys' take-over: only the key modes. At any byte of their write the
// signal's give-back comes after all of them, and gives back exactly them.
TEST_F(EndBytesTakeOverTest, ASignalInsideTheKeyModesWriteGivesBackExactlyThem) {
    const KeyModes modes = key_modes_for(TerminalProgram::xterm);
    for (long at = 0; at < static_cast<long>(modes.on.size()); ++at) {
        SCOPED_TRACE("at byte " + std::to_string(at));
        start_over(at);
        TerminalDisplay d;
        d.start(write_fd_, 25, 80);
        d.set_key_modes(modes);
        d.hold_key_modes();
        EXPECT_EQ(sent(), std::string(modes.on) + std::string(modes.off));
        hand_back::give_back();
        EXPECT_EQ(sent(), "") << "given back twice";
    }
}

// The first screen operation: its whole write, then the end bytes for it
// (the modes off, the saved cursor and attributes back, the cursor shown),
// wherever inside the write the signal lands: the push, the save, the
// hidden cursor, the colour, the clear (30 bytes in all).
TEST_F(EndBytesTakeOverTest, ASignalInsideTheFirstOperationGivesBackAllOfIt) {
    const KeyModes modes = key_modes_for(TerminalProgram::kitty);
    std::string whole;
    for (long at : {-1L, 0L, 1L, 4L, 5L, 6L, 7L, 12L, 22L, 23L, 29L}) {
        SCOPED_TRACE("at byte " + std::to_string(at));
        start_over(at);
        ScreenModel m(25, 80);
        TerminalDisplay d;
        d.start(write_fd_, 25, 80, DisplayTraits{true, {}});
        d.set_key_modes(modes);
        m.clear();
        d.present(m);
        const std::string out = sent();
        if (at < 0) {
            whole = out;  // no signal: the operation alone
            hand_back::give_back();
            const std::string end = sent();
            EXPECT_TRUE(end.starts_with(modes.off)) << end;
            EXPECT_NE(end.find("\x1b" "8"), std::string::npos) << end;
            whole += end;
            continue;
        }
        ASSERT_LT(at, static_cast<long>(out.size())) << "the signal came after the write";
        EXPECT_EQ(out, whole);
        hand_back::give_back();
        EXPECT_EQ(sent(), "") << "given back twice";
    }
}

}  // namespace
}  // namespace halvm
