// The terminfo reader: the bce flag from real compiled entries of this
// machine where they are installed, from entries built here in both
// formats, and the look-up's order and its guard against names that would
// lead outside the terminfo directories.

#include "console/terminal/terminfo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/posix/terminfo_files.h"
#include "tests/scratch_path.h"

namespace halvm {
namespace {

// These tests work at two levels: terminfo_has_bce reads the flag from bytes in memory, and
// terminal_entry finds an entry by name and reports the flag it holds. entry() builds compiled
// images, which go straight to the parser in one test and are written to disk by TerminfoDirs::add
// for the look-up tests. Each look-up gets its search places as an argument, so the result does
// not hang on the caller's environment variables. The tests on real entries first ask installed()
// whether a readable file exists, since the set of entries differs between machines.
bool installed(const std::string& term) {
    for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"})
        if (::access((std::string(dir) + "/" + term[0] + "/" + term).c_str(), R_OK) == 0) return true;
    return false;
}

// The system's own entries only, whatever the test's environment says.
constexpr TerminfoPlaces kSystemOnly{nullptr, nullptr, nullptr};

TEST(Terminfo, RealEntriesOfThisMachine) {
    struct Case {
        const char* term;
        bool bce;
    };
    const Case cases[] = {
        {"xterm",                 true},   // legacy format
        {"xterm-256color",        true},   // 32-bit numbers
        {"linux",                 true},
        {"rxvt",                  true},
        {"rxvt-unicode-256color", true},
        {"screen-bce",            true},
        {"screen",                false},
        {"screen-256color",       false},
        {"tmux",                  false},
        {"tmux-256color",         false},
        {"vt100",                 false},
        {"dumb",                  false},
    };
    // Counts the entries really compared, so that a machine with hardly any of them fails below
    // instead of passing without having tested anything.
    int checked = 0;
    for (const Case& c : cases) {
        if (!installed(c.term)) continue;
        EXPECT_EQ(terminal_entry(c.term, kSystemOnly).bce, c.bce) << c.term;
        ++checked;
    }
    // ncurses-base installs xterm, screen, linux and vt100 everywhere.
    EXPECT_GE(checked, 4) << "too few terminfo entries installed to check against";
}

// A compiled entry: header, names, booleans (bce at 28), then numbers of
// 2 or 4 bytes and no strings.
std::vector<std::uint8_t> entry(int magic, const std::string& names, int booleans, int bce_value) {
    // The format stores its 16-bit values low byte first whatever the host's byte order, so they
    // are split by hand: 0432 is 0x011A and becomes 0x1A, 0x01.
    auto put16 = [](std::vector<std::uint8_t>& v, int n) {
        v.push_back(static_cast<std::uint8_t>(n & 0xFF));
        v.push_back(static_cast<std::uint8_t>((n >> 8) & 0xFF));
    };
    std::vector<std::uint8_t> v;
    // The six header fields in order: magic, size of the names with their closing NUL, count of
    // booleans, count of numbers (one), count of string offsets and size of the string table (both
    // zero).
    for (int n : {magic, static_cast<int>(names.size() + 1), booleans, 1, 0, 0}) put16(v, n);
    v.insert(v.end(), names.begin(), names.end());
    v.push_back(0);
    // Every boolean but number 28 is set, so a reader that is off by one finds a 1 and fails the
    // cases that expect false. With 29 booleans the flag is the last one; with 28 it is not
    // written at all.
    for (int i = 0; i < booleans; ++i) v.push_back(i == 28 ? static_cast<std::uint8_t>(bce_value) : 1);
    // The numbers must start at an even offset. Names "t|test" with 28 booleans end at 12 + 7 + 28
    // = 47, so one pad byte follows; with 29 they end at 48 and none is needed.
    if (v.size() % 2 != 0) v.push_back(0);
    for (int i = 0; i < (magic == 01036 ? 4 : 2); ++i) v.push_back(0x50);
    return v;
}

TEST(Terminfo, ParsesBothFormatsAndRejectsDamagedOnes) {
    struct Case {
        std::vector<std::uint8_t> data;
        bool bce;
        const char* what;
    };
    std::vector<std::uint8_t> truncated = entry(0432, "t|test", 29, 1);
    // Header 12, names 7 with their NUL, and booleans 0 to 27 leave 47 bytes, while the flag would
    // be at offset 47. The header still promises 29 booleans, so the reader has to compare against
    // the real size of the data.
    truncated.resize(12 + 7 + 28);  // ends just before the flag
    std::vector<std::uint8_t> bad_names = entry(0432, "t|test", 29, 1);
    // Bytes 2 and 3 hold the size of the names; 0xFFFF read as a signed 16-bit value is -1.
    bad_names[2] = 0xFF, bad_names[3] = 0xFF;  // a negative names size
    // The flag counts as set for the value 1 alone: 0xFE marks a cancelled capability, so a plain
    // test for non-zero would get that case wrong.
    const Case cases[] = {
        {entry(0432, "t|test", 29, 1),    true,  "legacy, set"},
        {entry(01036, "t|test", 29, 1),   true,  "32-bit numbers, set"},
        {entry(0432, "tt|test", 40, 1),   true,  "odd names, more booleans"},
        {entry(0432, "t|test", 29, 0),    false, "absent"},
        {entry(0432, "t|test", 29, 0xFE), false, "cancelled (-2)"},
        {entry(0432, "t|test", 28, 1),    false, "too few booleans to hold it"},
        {entry(0x1234, "t|test", 29, 1),  false, "unknown magic"},
        {truncated,                       false, "file ends before the flag"},
        {bad_names,                       false, "negative section size"},
        {{0x1a, 0x01, 0x05},              false, "shorter than the header"},
    };
    for (const Case& c : cases) EXPECT_EQ(terminfo_has_bce(c.data.data(), c.data.size()), c.bce) << c.what;
    EXPECT_FALSE(terminfo_has_bce(nullptr, 0));
}

TEST(Terminfo, NamesThatCouldLeaveTheDirectoriesAreRefused) {
    for (const char* name : {"", ".", "..", "../../etc/passwd", "x/../../y", "/etc/passwd", "a/b"})
        EXPECT_FALSE(safe_terminal_name(name)) << name;
    EXPECT_FALSE(safe_terminal_name(nullptr));
    EXPECT_FALSE(safe_terminal_name(std::string(200, 'x').c_str())) << "too long";
    // Dots are harmless inside a longer name that has no slash, because the name then stays a
    // single path component; "." and ".." are refused as whole names.
    for (const char* name : {"xterm", "xterm-256color", ".hidden", "a..b", "screen.xterm-256color"})
        EXPECT_TRUE(safe_terminal_name(name)) << name;
}

// A scratch terminfo tree of entries built here.
class TerminfoDirs : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = test::scratch_template("halvm-terminfo");
        // mkdtemp replaces the template's trailing characters in place, which is why it gets the
        // string's own writable buffer and root_ is copied from it afterwards.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
    }
    void TearDown() override { (void)!std::system(("rm -rf '" + root_ + "'").c_str()); }

    // Creates one level only, so a parent has to be made first, as "home" is before
    // "home/.terminfo".
    std::string dir(const std::string& name) {
        const std::string d = root_ + "/" + name;
        ::mkdir(d.c_str(), 0700);
        return d;
    }
    // Under the name's first letter, or where `hex_dir`, under that letter's
    // code in hex, as on file systems that cannot tell cases apart.
    void add(const std::string& d, const std::string& term, bool bce, bool hex_dir = false) {
        char hex[3];
        // The cast keeps a char above 127 from being sign-extended to more than two digits. For
        // "faketerm" the 'f' gives "66", so the file goes to 66/faketerm instead of f/faketerm.
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
        const std::string sub = d + "/" + (hex_dir ? std::string(hex) : std::string(1, term[0]));
        ::mkdir(sub.c_str(), 0700);
        // An entry without bce is still a complete, valid one with a 0 at the flag. The tests need
        // this to tell "found, and it says no" from "not found here, look further".
        const auto data = entry(0432, term, 29, bce ? 1 : 0);
        const int fd = ::open((sub + "/" + term).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // A failed ASSERT returns from add() only; the calling test is marked as failed but runs
        // on.
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
        ::close(fd);
    }
    std::string root_;
};

TEST_F(TerminfoDirs, TheFirstPlaceThatHasTheEntryDecides) {
    const std::string a = dir("a");
    const std::string b = dir("b");
    const std::string home = dir("home");
    const std::string dot = dir("home/.terminfo");
    // Neighbouring places get opposite flags, so the answer shows which one was used: a says true,
    // b and the home directory say false.
    add(a, "faketerm", true);
    add(b, "faketerm", false);
    add(dot, "faketerm", false);
    add(b, "otherterm", true);

    EXPECT_TRUE(terminal_entry("faketerm", {a.c_str(), home.c_str(), b.c_str()}).bce) << "$TERMINFO first";
    // The home directory is passed without ".terminfo", which the look-up adds itself. The list
    // holds a, whose entry is true, so a false here can't have come from there.
    EXPECT_FALSE(terminal_entry("faketerm", {nullptr, home.c_str(), a.c_str()}).bce) << "then ~/.terminfo";
    // The missing first directory has to be skipped, and then b's false must win over a's true.
    const std::string list = "/nonexistent:" + b + ":" + a;
    EXPECT_FALSE(terminal_entry("faketerm", {nullptr, nullptr, list.c_str()}).bce) << "then the list, in order";
    EXPECT_TRUE(terminal_entry("otherterm", {a.c_str(), home.c_str(), list.c_str()}).bce)
        << "a place without the entry is passed over";
    EXPECT_FALSE(terminal_entry("noterm", {a.c_str(), home.c_str(), list.c_str()}).bce) << "none: spaces";
    // An empty element stands for the system's directories.
    if (installed("xterm")) {
        // A failed look-up gives false, so xterm, whose real entry has the flag, shows that the
        // system's directories were reached.
        EXPECT_TRUE(terminal_entry("xterm", {nullptr, nullptr, ":"}).bce);
    }
}

TEST_F(TerminfoDirs, EntriesKeptUnderTheLettersCodeInHexAreFound) {
    const std::string a = dir("a");
    const std::string b = dir("b");
    add(a, "faketerm", true, true);
    // In b the two forms disagree, with false under 66 and true under f, so the expectations below
    // show which form is tried first.
    add(b, "faketerm", false, true);
    add(b, "faketerm", true);
    EXPECT_TRUE(terminal_entry("faketerm", {a.c_str(), nullptr, nullptr}).bce) << "66/faketerm";
    EXPECT_TRUE(terminal_entry("faketerm", {b.c_str(), nullptr, nullptr}).bce) << "the letter first";
    const std::string list = b + ":" + a;
    EXPECT_TRUE(terminal_entry("faketerm", {nullptr, nullptr, list.c_str()}).bce) << "one place, both forms";
}

TEST_F(TerminfoDirs, ANameWithASlashIsNotLookedUpAtAll) {
    // TERM="../b/f/faketerm" looked up in a/ would read a/./../b/f/faketerm,
    // an entry outside a/ that is readable and has the flag.
    const std::string a = dir("a");
    const std::string b = dir("b");
    add(b, "faketerm", true);
    const std::string via = a + "/../b";
    // Proves that a path climbing out of a/ does reach the entry on this file system. Without it,
    // the false below could just mean that the file was not found, not that the name was refused.
    ASSERT_TRUE(terminal_entry("faketerm", {via.c_str(), nullptr, nullptr}).bce) << "the entry is readable";
    EXPECT_FALSE(terminal_entry("../b/f/faketerm", {a.c_str(), nullptr, nullptr}).bce);
    EXPECT_FALSE(terminal_entry("..", {a.c_str(), nullptr, nullptr}).bce);
}

}  // namespace
}  // namespace halvm
