// The end bytes kept ready for the signal handlers: what a handler sends is
// always the form last renewed around the cursor last placed, kept within
// the terminal; and a signal that comes inside the write of a take-over
// finds the bytes that undo all of it in place, and runs only once the
// write has ended.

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

std::string published() {
    char buf[EndBytes::kMaxBytes];
    return std::string(buf, EndBytes::published(buf));
}

// Each step renews the form or places the cursor; what a handler would send
// after it.
TEST(EndBytesTest, TheBytesAreTheFormLastRenewedAroundTheCursorLastPlaced) {
    hand_back::forget();
    const EndBytes::Form grid{"<head>", "<tail>", 25, 80};
    const EndBytes::Form small{"<head>", "<tail>", 10, 20};
    const EndBytes::Form modes_only{"<off>", "", 0, 0};
    enum class Step { renew, place };
    struct Case {
        Step step;
        const EndBytes::Form* form;
        CursorAt at;
        std::string sent;
    };
    const Case cases[] = {
        {Step::renew, &grid, {3, 37}, "<head>\x1b[3;37H<tail>"},
        {Step::place, nullptr, {4, 1}, "<head>\x1b[4H<tail>"},
        {Step::place, nullptr, {3, 37}, "<head>\x1b[3;37H<tail>"},
        {Step::place, nullptr, {1, 1}, "<head>\x1b[H<tail>"},
        // The cursor is kept within the terminal the form was made for.
        {Step::renew, &small, {24, 70}, "<head>\x1b[10;20H<tail>"},
        {Step::place, nullptr, {3, 37}, "<head>\x1b[3;20H<tail>"},
        // The column one past the last, after raw output.
        {Step::renew, &grid, {4, 81}, "<head>\x1b[4;80H<tail>"},
        // A form that places no cursor: its head alone, wherever the cursor.
        {Step::renew, &modes_only, {3, 37}, "<off>"},
        {Step::place, nullptr, {4, 1}, "<off>"},
        {Step::renew, &grid, {4, 1}, "<head>\x1b[4H<tail>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        if (c.step == Step::renew) EndBytes::renew(*c.form, c.at);
        if (c.step == Step::place) EndBytes::place(c.at);
        EXPECT_EQ(published(), c.sent);
        EXPECT_EQ(EndBytes::console_at(), c.at);
    }
    EndBytes::renew({}, {4, 1});
    EXPECT_EQ(published(), "") << "nothing to end";
    EndBytes::renew(grid, {4, 1});
    EndBytes::withdraw();
    EXPECT_EQ(published(), "");
}

TEST(EndBytesTest, BytesPastTheMostThereCanBeAreCut) {
    hand_back::forget();
    const std::string head(EndBytes::kMaxBytes - 4, 'h');
    EndBytes::renew({head, "<tail>", 25, 80}, {3, 37});
    EXPECT_EQ(published(), (head + "\x1b[3;37H<tail>").substr(0, EndBytes::kMaxBytes));
    char small[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(EndBytes::compose({"<head>", "<tail>", 25, 80}, {3, 37}, small, 5), 5u);
    EXPECT_EQ(std::string_view(small, 6), "<headx") << "nothing past the capacity";
}

class EndBytesTakeOverTest : public test::GiveBackPipe {};

// A signal raised in the middle of the take-over's write is held until the
// write is over, and its give-back then sends the bytes published for it.
TEST_F(EndBytesTakeOverTest, ASignalInsideTheWriteRunsAfterItWithTheBytesInPlace) {
    EndBytes::renew({"OLD", "", 0, 0}, {1, 1});
    EndBytes::take_over({"UNDO", "", 0, 0}, {3, 37}, [&] {
        ASSERT_EQ(::write(write_fd_, "HEAD", 4), 4);
        ::raise(SIGUSR1);
        ASSERT_EQ(::write(write_fd_, "TAIL", 4), 4);
    });
    EXPECT_EQ(sent(), "HEADTAILUNDO");
    EXPECT_EQ(EndBytes::console_at(), (CursorAt{3, 37}));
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
        ASSERT_TRUE(m.move_cursor(kMarkerRow, kMarkerCol));
        d.present(m);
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
    d.present(m);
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
