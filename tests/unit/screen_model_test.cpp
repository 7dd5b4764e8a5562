// The screen model from tables: fit, wrap, line end and scroll, the
// character-level output of the error report, the sizes the console accepts
// and the damage record the display draws from.

#include "console/screen_model.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/banner.h"

namespace halvm {
namespace {

std::string row_text(const ScreenModel& m, int row) {
    std::string s;
    for (int c = 1; c <= m.cols(); ++c) s += m.at(row, c).ch;
    return s;
}

// A row as written: its text padded with blanks to the full width.
std::string padded(std::string text, int cols) {
    text.resize(static_cast<std::size_t>(cols), ' ');
    return text;
}

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Every row holds its own letter across the whole width ('a' on row 1, ...),
// so a row that moves, is lost or is blanked shows.
ScreenModel lettered(int rows = 25, int cols = 80) {
    ScreenModel m(rows, cols);
    for (int r = 1; r <= rows; ++r) {
        m.move_cursor(r, 1);
        for (int c = 1; c <= cols; ++c) m.put_char(static_cast<char>('a' + (r - 1) % 26));
    }
    m.move_cursor(1, 1);
    m.take_damage();
    return m;
}

char letter(int row) { return static_cast<char>('a' + (row - 1) % 26); }

void expect_cursor(const ScreenModel& m, int row, int col) {
    EXPECT_EQ(m.cursor_row(), row);
    EXPECT_EQ(m.cursor_col(), col);
}

// One write_line on the lettered 80x25 screen: where it starts, and what
// each row looks like after it (rows not listed keep their letter).
struct WriteCase {
    const char* name;
    int row;
    int col;
    std::string text;
    std::vector<std::pair<int, std::string>> rows;
    int end_row;
    int end_col;
};

void PrintTo(const WriteCase& w, std::ostream* os) { *os << w.name; }

class WriteLineTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteLineTest, CellsAndCursorAfterOneWrite) {
    const WriteCase& w = GetParam();
    ScreenModel m = lettered();
    ASSERT_TRUE(m.move_cursor(w.row, w.col));
    m.write_line(w.text);
    for (int r = 1; r <= 25; ++r) {
        std::string want = padded(std::string(80, letter(r)), 80);
        for (const auto& [row, text] : w.rows)
            if (row == r) want = text;
        EXPECT_EQ(row_text(m, r), want) << "row " << r;
    }
    expect_cursor(m, w.end_row, w.end_col);
}

const std::string k80 = std::string(79, 'x') + "Y";
const std::string k81 = k80 + "Z";
const std::string k44 = std::string(43, 'f') + "G";
const std::string k45 = k44 + "H";

// Row r of the lettered screen with `text` laid over it from `col`.
std::string over(int row, int col, const std::string& text) {
    std::string s(80, letter(row));
    s.replace(static_cast<std::size_t>(col - 1), text.size(), text);
    return s;
}

// The lettered rows r+1..24 moved up by `by`, then blank rows, row 25 kept.
std::vector<std::pair<int, std::string>> scrolled(int by, std::vector<std::pair<int, std::string>> extra) {
    std::vector<std::pair<int, std::string>> rows;
    for (int r = 1; r <= 24; ++r)
        rows.emplace_back(r, r + by <= 24 ? std::string(80, letter(r + by)) : blanks(80));
    for (auto& e : extra) {
        bool found = false;
        for (auto& r : rows)
            if (r.first == e.first) r.second = e.second, found = true;
        if (!found) rows.push_back(e);
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, WriteLineTest,
    ::testing::Values(
        // 80 characters fill the row; the one line end leaves no empty row.
        WriteCase{"Full80AtRow5", 5, 1, k80, {{5, k80}}, 6, 1},
        // The 81st wraps to row 6 column 1; the rest of row 6 keeps its cells.
        WriteCase{"Wrap81AtRow5", 5, 1, k81, {{5, k80}, {6, over(6, 1, "Z")}}, 7, 1},
        // The marker: only columns 37..39 change, column 40 on keeps its cells.
        WriteCase{"Marker3AtRow3Col37", 3, 37, "[|]", {{3, over(3, 37, "[|]")}}, 4, 1},
        // 44 characters just fit in columns 37..80.
        WriteCase{"Fit44AtCol37", 3, 37, k44, {{3, over(3, 37, k44)}}, 4, 1},
        // 45 do not: the line ends first and row 3 is untouched.
        WriteCase{"NoFit45AtCol37", 3, 37, k45, {{4, over(4, 1, k45)}}, 5, 1},
        // The fit test counts the columns left, not the width: 43 at column 38.
        WriteCase{"Fit43AtCol38", 3, 38, k44.substr(1), {{3, over(3, 38, k44.substr(1))}}, 4, 1},
        // An empty text changes no cell; only the line ends.
        WriteCase{"EmptyAtRow2", 2, 1, "", {}, 3, 1},
        // An empty text always fits, even at the last column.
        WriteCase{"EmptyAtCol80", 7, 80, "", {}, 8, 1},
        // At column 1 there is no fit: a long text just wraps.
        WriteCase{"Long81AtRow10", 10, 1, k81, {{10, k80}, {11, over(11, 1, "Z")}}, 12, 1},
        // One character in the last column: fits, and one line end.
        WriteCase{"OneAtCol80", 9, 80, "q", {{9, over(9, 80, "q")}}, 10, 1},
        // Two characters at column 80 do not fit: both go to row 10.
        WriteCase{"TwoAtCol80", 9, 80, "qr", {{10, over(10, 1, "qr")}}, 11, 1},
        // Line end on row 24: rows move up, row 24 blank, row 25 unchanged.
        WriteCase{"LineEndOnRow24", 24, 1, "last",
                  scrolled(1, {{23, over(24, 1, "last")}}), 24, 1},
        // On the bottom row: the text stays on row 25, the area scrolls once.
        WriteCase{"LineEndOnRow25", 25, 1, "bottom",
                  scrolled(1, {{25, over(25, 1, "bottom")}}), 24, 1},
        // Empty text on row 25: nothing written, one scroll, cursor to row 24.
        WriteCase{"EmptyOnRow25", 25, 1, "", scrolled(1, {}), 24, 1},
        // 81 characters from row 24: the wrap scrolls once, the end again.
        WriteCase{"Wrap81OnRow24", 24, 1, k81,
                  scrolled(2, {{22, k80}, {23, padded("Z", 80)}}), 24, 1},
        // 81 characters from row 25: 80 stay on row 25, the 81st goes to row
        // 24 after one scroll, and the end scrolls it up to row 23.
        WriteCase{"Wrap81OnRow25", 25, 1, k81,
                  scrolled(2, {{23, padded("Z", 80)}, {25, k80}}), 24, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenModelTest, ClearBlanksADirtyScreenAndHomesTheCursor) {
    ScreenModel m = lettered();
    ASSERT_TRUE(m.move_cursor(25, 80));
    m.clear();
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            EXPECT_EQ(m.at(r, c).ch, ' ') << r << "," << c;
            EXPECT_EQ(m.at(r, c).colour, kGreyOnBlack) << r << "," << c;
        }
    expect_cursor(m, 1, 1);
}

TEST(ScreenModelTest, EveryWrittenCellIsGreyOnBlack) {
    ScreenModel m(25, 80);
    m.write_line(k81);
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(m.at(1, c).colour, kGreyOnBlack);
    EXPECT_EQ(m.at(2, 1).colour, kGreyOnBlack);
}

struct Place {
    int row;
    int col;
};

void PrintTo(const Place& p, std::ostream* os) { *os << "(" << p.row << "," << p.col << ")"; }

class MoveCursorOffScreenTest : public ::testing::TestWithParam<Place> {};

TEST_P(MoveCursorOffScreenTest, IsRefusedAndNothingMoves) {
    ScreenModel m = lettered();
    ASSERT_TRUE(m.move_cursor(7, 9));
    m.take_damage();
    EXPECT_FALSE(m.move_cursor(GetParam().row, GetParam().col));
    expect_cursor(m, 7, 9);
    EXPECT_FALSE(m.take_damage().any());
}

INSTANTIATE_TEST_SUITE_P(Standard, MoveCursorOffScreenTest,
                         ::testing::Values(Place{26, 1}, Place{0, 5}, Place{5, 0}, Place{1, 81},
                                           Place{-1, 1}, Place{1, -3}, Place{26, 81}));

TEST(ScreenModelTest, MoveCursorTakesEveryCellOfTheScreenIncludingTheBottomRow) {
    const std::pair<int, int> sizes[] = {{25, 80}, {25, 40}, {43, 80}, {50, 40}};
    for (const auto& [rows, cols] : sizes) {
        ScreenModel m(rows, cols);
        EXPECT_TRUE(m.move_cursor(rows, cols)) << rows << "x" << cols;
        expect_cursor(m, rows, cols);
        EXPECT_TRUE(m.move_cursor(1, 1));
        EXPECT_FALSE(m.move_cursor(rows + 1, 1)) << rows << "x" << cols;
        EXPECT_FALSE(m.move_cursor(1, cols + 1)) << rows << "x" << cols;
        expect_cursor(m, 1, 1);
    }
}

TEST(ScreenModelTest, TallScreensScrollAboveTheirOwnBottomRow) {
    for (int rows : {43, 50}) {
        ScreenModel m = lettered(rows, 80);
        ASSERT_TRUE(m.move_cursor(rows, 1));
        m.write_line("end");
        EXPECT_EQ(row_text(m, rows), over(rows, 1, "end")) << rows;
        EXPECT_EQ(row_text(m, rows - 1), blanks(80)) << rows;
        EXPECT_EQ(row_text(m, rows - 2), std::string(80, letter(rows - 1))) << rows;
        EXPECT_EQ(row_text(m, 1), std::string(80, letter(2))) << rows;
        expect_cursor(m, rows - 1, 1);
    }
}

TEST(ScreenModelTest, BannerOnTheStandardScreenTakesOneRowPerLine) {
    ScreenModel m(25, 80);
    m.clear();
    for (std::string_view line : kBanner) m.write_line(line);
    for (int r = 1; r <= 15; ++r)
        EXPECT_EQ(row_text(m, r), padded(std::string(kBanner[r - 1]), 80)) << "row " << r;
    for (int r = 16; r <= 25; ++r) EXPECT_EQ(row_text(m, r), blanks(80)) << "row " << r;
    expect_cursor(m, 16, 1);
}

TEST(ScreenModelTest, BannerOn40ColumnsWrapsTheLongLinesAndEndsAtRow22) {
    ScreenModel m(25, 40);
    m.clear();
    for (std::string_view line : kBanner) m.write_line(line);
    const std::vector<std::pair<int, std::string>> want = {
        {1, "Press any key to abort..."},
        {3, "30 Second Halvermot Utility Running"},
        {6, blanks(29) + "Brought to "},
        {7, "you by...."},
        {9, blanks(31) + "Quorvanth"},
        {10, "ile BBS"},
        {12, blanks(35) + "22 No"},
        {13, "des!"},
        {15, blanks(32) + "950 Conf"},
        {16, "erences"},
        {18, blanks(27) + std::string(kBanner[13].substr(27, 13))},
        {19, kBanner[13][40] + std::string(" 2400 Baud")},
        {20, blanks(27) + std::string(kBanner[14].substr(27, 13))},
        {21, kBanner[14][40] + std::string(" 9600 Baud")},
    };
    for (int r = 1; r <= 25; ++r) {
        std::string expected;
        for (const auto& [row, text] : want)
            if (row == r) expected = text;
        EXPECT_EQ(row_text(m, r), padded(expected, 40)) << "row " << r;
    }
    expect_cursor(m, 22, 1);

    // The marker lands where it does on 80 columns.
    ASSERT_TRUE(m.move_cursor(kMarkerRow, kMarkerCol));
    m.write_line("[|]");
    EXPECT_EQ(row_text(m, 3), "30 Second Halvermot Utility Running [|] ");
    expect_cursor(m, 4, 1);
}

TEST(ScreenModelTest, AcceptedSizes) {
    struct Size {
        int terminal;
        int accepted;
    };
    const Size cols[] = {{40, 40}, {80, 80}, {39, 80}, {41, 80}, {79, 80},
                         {81, 80}, {132, 80}, {20, 80}, {0, 80}, {-1, 80}};
    const Size rows[] = {{25, 25}, {43, 43}, {50, 50}, {24, 25}, {26, 25}, {42, 25},
                         {44, 25}, {49, 25}, {51, 25}, {10, 25}, {0, 25}, {-1, 25}};
    for (const Size s : cols)
        EXPECT_EQ(ScreenModel::accepted_cols(s.terminal), s.accepted) << s.terminal << " columns";
    for (const Size s : rows)
        EXPECT_EQ(ScreenModel::accepted_rows(s.terminal), s.accepted) << s.terminal << " rows";
}

// The character-level output of the fatal-error report.
TEST(ScreenModelTest, PutCharWrapsOnlyWhenTheNextCharacterComes) {
    ScreenModel m = lettered();
    ASSERT_TRUE(m.move_cursor(5, 79));
    m.put_char('1');
    m.put_char('2');
    // Column C+1 is pending: nothing has moved to row 6 yet.
    expect_cursor(m, 5, 81);
    EXPECT_EQ(row_text(m, 6), std::string(80, letter(6)));
    m.put_char('3');
    EXPECT_EQ(row_text(m, 5), over(5, 79, "12"));
    EXPECT_EQ(row_text(m, 6), over(6, 1, "3"));
    expect_cursor(m, 6, 2);
}

struct TeletypeCase {
    const char* name;
    int row;
    int col;
    std::string bytes;  // \r and \n act, the rest are put as characters
    int end_row;
    int end_col;
    int scrolls;  // how far the lettered rows 2..24 moved up
};

void PrintTo(const TeletypeCase& t, std::ostream* os) { *os << t.name; }

class TeletypeTest : public ::testing::TestWithParam<TeletypeCase> {};

TEST_P(TeletypeTest, CursorAndScroll) {
    const TeletypeCase& t = GetParam();
    ScreenModel m = lettered();
    ASSERT_TRUE(m.move_cursor(t.row, t.col));
    m.write_output(t.bytes);
    expect_cursor(m, t.end_row, t.end_col);
    // Row 1 shows how far the area scrolled; the bottom row never moves.
    EXPECT_EQ(m.at(1, 1).ch, letter(1 + t.scrolls));
    EXPECT_EQ(m.at(25, 1).ch, letter(25));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TeletypeTest,
    ::testing::Values(
        TeletypeCase{"CrLfMidScreen", 5, 10, "\r\n", 6, 1, 0},
        TeletypeCase{"LfKeepsTheColumn", 5, 10, "\n", 6, 10, 0},
        TeletypeCase{"CrStaysOnTheRow", 5, 10, "\r", 5, 1, 0},
        // After a character in column 80 the teletype has wrapped: CR LF
        // acts from row 6, so row 6 is left empty and the cursor is on row 7.
        TeletypeCase{"CrLfAfterColumn80", 5, 80, "x\r\n", 7, 1, 0},
        TeletypeCase{"LfOnRow24Scrolls", 24, 3, "\n", 24, 3, 1},
        TeletypeCase{"LfOnRow25GoesToRow24AndScrolls", 25, 3, "\n", 24, 3, 1},
        TeletypeCase{"WrapFromRow24Scrolls", 24, 80, "xy", 24, 2, 1},
        TeletypeCase{"WrapFromRow25Scrolls", 25, 80, "xy", 24, 2, 1},
        TeletypeCase{"CrLfCrLfOnRow24", 24, 1, "\r\n\r\n", 24, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenModelTest, PutCharKeepsControlAndNonAsciiBytesOffTheScreen) {
    ScreenModel m(25, 80);
    for (char c : {'\x1b', '\x07', '\0', '\x7f', static_cast<char>(0x9b), static_cast<char>(0xff)})
        m.put_char(c);
    m.put_char('~');
    EXPECT_EQ(row_text(m, 1).substr(0, 7), "??????~");
}

// One character written on each row, the last one included.
void touch_every_row(ScreenModel& m) {
    for (int r = 1; r <= m.rows(); ++r) {
        ASSERT_TRUE(m.move_cursor(r, 1));
        m.put_char('.');
    }
}

// Which rows each operation marks for the display to draw.
TEST(ScreenModelTest, DamageRecordsTheRowsThatChanged) {
    auto bit = [](int row) { return std::uint64_t{1} << (row - 1); };
    const std::uint64_t area = (std::uint64_t{1} << 24) - 1;  // rows 1..24

    ScreenModel m(25, 80);
    EXPECT_FALSE(m.take_damage().any());

    m.clear();
    Damage d = m.take_damage();
    EXPECT_TRUE(d.cleared);
    EXPECT_FALSE(m.take_damage().any()) << "taking the damage resets it";

    ASSERT_TRUE(m.move_cursor(3, 37));
    EXPECT_FALSE(m.take_damage().any()) << "a cursor move changes no cell";

    m.write_line("[|]");
    d = m.take_damage();
    EXPECT_FALSE(d.cleared);
    EXPECT_EQ(d.rows, bit(3));

    m.write_line("");
    EXPECT_FALSE(m.take_damage().any()) << "an empty line away from the bottom";

    ASSERT_TRUE(m.move_cursor(5, 1));
    m.write_line(k81);
    EXPECT_EQ(m.take_damage().rows, bit(5) | bit(6));

    ASSERT_TRUE(m.move_cursor(3, 37));
    m.write_line(k45);
    EXPECT_EQ(m.take_damage().rows, bit(4)) << "the row left by the fit is untouched";

    ASSERT_TRUE(m.move_cursor(24, 1));
    m.write_line("");
    EXPECT_EQ(m.take_damage().rows, area) << "a scroll marks rows 1..24, not 25";

    ASSERT_TRUE(m.move_cursor(25, 1));
    m.write_line("x");
    EXPECT_EQ(m.take_damage().rows, area | bit(25));

    touch_every_row(m);
    EXPECT_EQ(m.take_damage().rows, area | bit(25));

    ScreenModel tall(50, 40);
    touch_every_row(tall);
    EXPECT_EQ(tall.take_damage().rows, (std::uint64_t{1} << 50) - 1);
    ASSERT_TRUE(tall.move_cursor(50, 1));
    tall.put_char('z');
    EXPECT_EQ(tall.take_damage().rows, std::uint64_t{1} << 49);
}

}  // namespace
}  // namespace halvm
