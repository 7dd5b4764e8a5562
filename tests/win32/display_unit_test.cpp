// The console display against its model: random runs of the screen
// operations drawn into a console screen buffer of its own, read back cell
// by cell after each one.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/screen_model.h"
#include "console/win32/console_display.h"
#include "tests/win32/console_driver.h"

namespace halvm {
namespace {

// Owns a console screen buffer of a chosen size. Nothing here makes it the active one, so drawing
// into it leaves the visible screen alone.
class ScreenBuffer {
public:
    ScreenBuffer(SHORT cols, SHORT rows) {
        h_ = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         CONSOLE_TEXTMODE_BUFFER, nullptr);
        // Corners are inclusive, so 80 by 25 becomes 0 to 79 and 0 to 24. A window may not reach
        // past its buffer, which is why the buffer is sized first.
        const SMALL_RECT window{0, 0, static_cast<SHORT>(cols - 1), static_cast<SHORT>(rows - 1)};
        ::SetConsoleScreenBufferSize(h_, {cols, rows});
        ::SetConsoleWindowInfo(h_, TRUE, &window);
    }
    ~ScreenBuffer() { ::CloseHandle(h_); }
    // A copy would close the same handle a second time.
    ScreenBuffer(const ScreenBuffer&) = delete;
    ScreenBuffer& operator=(const ScreenBuffer&) = delete;
    HANDLE handle() const { return h_; }

private:
    HANDLE h_;
};

std::string random_text(std::mt19937& rng) {
    // Lengths of 79, 80 and 81 lie around the end of an 80-column row, 170 is longer than two such
    // rows, and 0 writes an empty line.
    static const int kLengths[] = {0, 1, 3, 44, 45, 79, 80, 81, 120, 170};
    const int n = kLengths[rng() % std::size(kLengths)];
    std::string s;
    // Codes 33 to 126 leave out the space, so a written cell can't be mistaken for a blanked one.
    for (int i = 0; i < n; ++i) s += static_cast<char>(33 + rng() % 94);
    return s;
}

// Compares character and colour over the model's grid only; the window may have more rows. A fatal
// failure returns from this function alone, so the caller has to check for it.
void expect_buffer_is_model(HANDLE h, const ScreenModel& model, int step) {
    const test::Screen screen = test::read_screen(h);
    ASSERT_GE(screen.rows, model.rows());
    for (int r = 1; r <= model.rows(); ++r)
        for (int c = 1; c <= model.cols(); ++c) {
            // The model counts rows and columns from 1, the vectors from 0.
            const auto rr = static_cast<std::size_t>(r - 1);
            const auto cc = static_cast<std::size_t>(c - 1);
            if (screen.text[rr][cc] == model.at(r, c).ch && screen.colour[rr][cc] == model.at(r, c).colour) continue;
            FAIL() << "step " << step << ": row " << r << " column " << c << " shows '" << screen.text[rr][cc]
                   << "' in " << screen.colour[rr][cc] << ", the model has '" << model.at(r, c).ch << "'";
        }
}

struct SizeCase {
    SHORT cols;
    SHORT rows;
};

class DisplayMatchesModel : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DisplayMatchesModel, AfterEveryOperation) {
    // Declared before the display, so it is destroyed after it and the handle outlives its user.
    ScreenBuffer buffer(GetParam().cols, GetParam().rows);
    ConsoleDisplay display;
    ASSERT_TRUE(display.start(buffer.handle()));
    ASSERT_EQ(display.window_cols(), GetParam().cols);
    ScreenModel model(ScreenModel::accepted_rows(display.window_rows()),
                      ScreenModel::accepted_cols(display.window_cols()));
    // With a fixed seed a failing step number leads to the same operation when the test is run
    // again.
    std::mt19937 rng(11);
    model.clear();
    display.present(model);
    for (int step = 1; step <= 300; ++step) {
        // Values 3 to 7 fall to the default, so five in eight operations on average write text.
        switch (rng() % 8) {
        case 0: model.clear(); break;
        case 1:
            model.move_cursor(1 + static_cast<int>(rng() % model.rows()), 1 + static_cast<int>(rng() % model.cols()));
            break;
        case 2: model.move_cursor(model.rows(), 1); break;  // the bottom row, which never scrolls
        default: model.write_line(random_text(rng)); break;
        }
        display.present(model);
        expect_buffer_is_model(buffer.handle(), model, step);
        // Without this the loop would go on after a mismatch and report each later step too.
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DisplayMatchesModel,
                         ::testing::Values(SizeCase{80, 25}, SizeCase{40, 25}, SizeCase{80, 50}, SizeCase{100, 30}),
                         [](const auto& info) {
                             // Gives names such as 80x25; gtest accepts only letters, digits and
                             // underscores here, and each name once.
                             return std::to_string(info.param.cols) + "x" + std::to_string(info.param.rows);
                         });

// The first operation blanks the whole window in grey on black when its size
// is not the grid's, and the end gives the cursor back where the console's
// cursor stands, with the shape found at start.
TEST(Display, OddSizeIsBlankedWholeAndTheCursorIsGivenBack) {
    // Larger than the 25 by 80 grid below, so that there are cells outside it to check.
    ScreenBuffer buffer(100, 30);
    DWORD done = 0;
    ::FillConsoleOutputCharacterA(buffer.handle(), '#', 100 * 30, {0, 0}, &done);
    ::FillConsoleOutputAttribute(buffer.handle(), 0x4F, 100 * 30, {0, 0}, &done);
    // The size of 70 makes the check at the end show that the found shape came back, not some
    // default.
    const CONSOLE_CURSOR_INFO found{70, TRUE};
    ::SetConsoleCursorInfo(buffer.handle(), &found);
    ConsoleDisplay display;
    ASSERT_TRUE(display.start(buffer.handle()));
    ScreenModel model(25, 80);
    model.move_cursor(7, 9);
    display.present(model);
    CONSOLE_CURSOR_INFO now{};
    ::GetConsoleCursorInfo(buffer.handle(), &now);
    EXPECT_FALSE(now.bVisible);
    const test::Screen screen = test::read_screen(buffer.handle());
    // Goes over all 30 rows and 100 columns, including those beyond the grid. Any '#' or 0x4F left
    // from the fill shows here.
    for (int r = 1; r <= 30; ++r) {
        EXPECT_EQ(screen.row(r), std::string(100, ' ')) << "row " << r;
        EXPECT_EQ(screen.colour[static_cast<std::size_t>(r - 1)], std::vector<WORD>(100, 0x07)) << "row " << r;
    }
    display.finish(model);
    const test::Screen after = test::read_screen(buffer.handle());
    // The model's row 7 and column 9, counted from 1, are 6 and 8 in the console's count from 0.
    EXPECT_EQ(after.cursor.Y, 6);
    EXPECT_EQ(after.cursor.X, 8);
    EXPECT_EQ(after.cursor_info.dwSize, 70u);
    EXPECT_TRUE(after.cursor_info.bVisible);
    // Nothing is drawn once the display has been given back.
    model.write_line("late");
    display.present(model);
    // The cursor was on row 7, so this is where the late text would show.
    EXPECT_EQ(test::read_screen(buffer.handle()).trimmed(7), "");
}

// A move to where the console's cursor stands has nothing to send only
// once the first operation has hidden the cursor and before the end gives
// it back, and only for a place on the grid. Each case brings the display
// to a state with the model's cursor on row 3, and says whether a move to
// the column asked for may be skipped.
TEST(Display, AMoveToTheCursorIsFreeOnlyWhileTheScreenIsHeld) {
    struct Case {
        const char* state;
        void (*reach)(ScreenModel&, ConsoleDisplay&);
        int col;
        bool free;
    };
    static void (*const to_marker)(ScreenModel&, ConsoleDisplay&) = [](ScreenModel& m, ConsoleDisplay& d) {
        m.clear();
        d.present(m);
        m.move_cursor(3, 37);
        d.cursor_moved(m);
    };
    const Case cases[] = {
        {"before the first operation", [](ScreenModel& m, ConsoleDisplay&) { m.move_cursor(3, 37); }, 37, false},
        {"moved there while the screen is held", [](ScreenModel& m, ConsoleDisplay& d) { to_marker(m, d); }, 37,
         true},
        {"another place than the cursor's", [](ScreenModel& m, ConsoleDisplay& d) { to_marker(m, d); }, 38, false},
        {"written there (a line's end)",
         [](ScreenModel& m, ConsoleDisplay& d) {
             to_marker(m, d);
             m.move_cursor(2, 1);
             m.write_line("x");
             d.present(m);
         },
         1, true},
        {"raw output left the cursor past the last column",
         [](ScreenModel& m, ConsoleDisplay& d) {
             to_marker(m, d);
             m.move_cursor(3, 1);
             m.write_output(std::string(80, 'x'));
             d.present(m);
         },
         81, false},
        {"given back at the end",
         [](ScreenModel& m, ConsoleDisplay& d) {
             to_marker(m, d);
             d.finish(m);
         },
         37, false},
        {"given back, then moved there",
         [](ScreenModel& m, ConsoleDisplay& d) {
             to_marker(m, d);
             d.finish(m);
             d.cursor_moved(m);
         },
         37, false},
    };
    for (const Case& c : cases) {
        ScreenBuffer buffer(80, 25);
        ConsoleDisplay display;
        ASSERT_TRUE(display.start(buffer.handle()));
        ScreenModel model(25, 80);
        c.reach(model, display);
        ASSERT_EQ(model.cursor_row(), 3) << c.state;
        EXPECT_EQ(display.move_is_free(3, c.col), c.free) << c.state;
        EXPECT_FALSE(display.move_is_free(0, 0)) << c.state;
    }
}

}  // namespace
}  // namespace halvm
