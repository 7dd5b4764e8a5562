// The keyboard on a real pty: one key per poll, nothing read beyond it.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/posix/hand_back.h"
#include "console/posix/keyboard.h"
#include "console/posix/sys_io.h"
#include "tests/unit/typing_pty.h"

extern char** environ;

namespace halvm {
namespace {

std::string describe(const KeyText& key) {
    std::string out;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (i > 0) out += ' ';
        out += std::to_string(key[i]);
    }
    return out;
}

class KeyboardOnPty : public test::TypingPty {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TypingPty::SetUp());
        termios t{};
        ASSERT_EQ(::tcgetattr(slave_, &t), 0);
        ::cfmakeraw(&t);
        ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &t), 0);
    }

    void TearDown() override {
        hand_back::give_back();
        hand_back::forget();
        TypingPty::TearDown();
    }

    // Starts the keyboard as it starts in a UTF-8 locale.
    void start_in_utf8() {
        const char* saved = std::getenv("LC_ALL");
        const std::string saved_value = saved ? saved : "";
        ::setenv("LC_ALL", "C.UTF-8", 1);
        keyboard_.start(slave_, read_terminal_environment(), no_strings_);
        if (saved)
            ::setenv("LC_ALL", saved_value.c_str(), 1);
        else
            ::unsetenv("LC_ALL");
    }

    std::string poll() {
        KeyPoll k;
        keyboard_.poll_key(k);
        EXPECT_FALSE(k.input_ended);
        return describe(k.key);
    }

    // The keyboard's own forms alone: no terminfo entry's strings.
    const KeyStrings no_strings_;
    Keyboard keyboard_;
};

TEST_F(KeyboardOnPty, OneKeyPerPollAndNothingBeyondIt) {
    keyboard_.start(slave_, read_terminal_environment(), no_strings_);
    ASSERT_TRUE(keyboard_.is_terminal());
    type("a\033[1;5Dbc");
    EXPECT_EQ(poll(), "97");
    EXPECT_EQ(waiting(), 8);
    EXPECT_EQ(poll(), "0 115");
    EXPECT_EQ(waiting(), 2);  // "bc" untouched
    EXPECT_EQ(poll(), "98");
    EXPECT_EQ(poll(), "99");
    EXPECT_EQ(poll(), "");
    EXPECT_EQ(poll(), "");
}

TEST_F(KeyboardOnPty, DroppedKeysAndLeftoverBytes) {
    keyboard_.start(slave_, read_terminal_environment(), no_strings_);
    // A dropped key ends its poll; the key behind it waits for the next.
    type("\033[1;5Ax");
    EXPECT_EQ(poll(), "");
    EXPECT_EQ(waiting(), 1);
    EXPECT_EQ(poll(), "120");
    // A sequence cut off by the next key: the byte that ended it was read
    // and is kept for the next poll.
    type("\033[1;5\033[B");
    EXPECT_EQ(poll(), "");
    EXPECT_EQ(poll(), "0 80");
    EXPECT_EQ(poll(), "");
    // ESC with nothing after it is Esc.
    type("\033");
    EXPECT_EQ(poll(), "27");
    EXPECT_EQ(poll(), "");
}

TEST_F(KeyboardOnPty, OverlongSequenceIsDroppedWhole) {
    keyboard_.start(slave_, read_terminal_environment(), no_strings_);
    type("\033[" + std::string(100, '1') + ";5~z");
    EXPECT_EQ(poll(), "");
    EXPECT_EQ(waiting(), 1);
    EXPECT_EQ(poll(), "122");
    // Cut off by another key, the tail stops before that key.
    type("\033[" + std::string(100, '2') + "\033OP");
    EXPECT_EQ(poll(), "");
    EXPECT_EQ(poll(), "0 59");
    EXPECT_EQ(poll(), "");
}

TEST_F(KeyboardOnPty, Utf8LocaleReadsWholeCharacters) {
    start_in_utf8();
    type("\xc3\xa9\xf0\x9f\x98\x80" "a");
    EXPECT_EQ(poll(), "130");
    EXPECT_EQ(waiting(), 5);
    EXPECT_EQ(poll(), "63");
    EXPECT_EQ(waiting(), 1);
    EXPECT_EQ(poll(), "97");
}

// A byte read to find where a key ends, and found to begin the next one,
// is that next key: kept for the next poll.
TEST_F(KeyboardOnPty, TheByteThatEndsACutCharacterIsTheNextKey) {
    start_in_utf8();
    type("\xc3z");
    EXPECT_EQ(poll(), "195");
    EXPECT_EQ(waiting(), 0);
    EXPECT_EQ(poll(), "122");
    EXPECT_EQ(poll(), "");
}

// A slow link cuts keys anywhere. The start is kept, no poll gives a key
// for it, and the key is read whole once its rest comes. (ESC alone and
// ESC O alone are keys by themselves: the decoder's tables show those.)
TEST_F(KeyboardOnPty, AKeyCutAtEveryByteIsReadWholeWhenItsRestComes) {
    start_in_utf8();
    struct Cut {
        std::string_view bytes;
        std::size_t first_cut;
        std::string_view key;  // "": dropped
    };
    const Cut keys[] = {
        {"\033[1;5A",      2, ""},       // Ctrl+Up
        {"\033[15;2~",     2, "0 88"},   // Shift+F5
        {"\033[97;5u",     2, "1"},      // Ctrl+a, reported as a number
        {"\033\033[11~",   3, "0 104"},  // rxvt's Alt+F1
        {"\033[[A",        2, "0 59"},   // F1 on the Linux console
        {"\033O5P",        3, "0 94"},   // Ctrl+F1 in the older form
        {"\033[M !!",      2, ""},       // a mouse report
        {"\xf0\x9f\x98\x80", 1, "63"},
        {"\033\xc3\xa9",   2, ""},       // Alt+é
    };
    for (const Cut& k : keys) {
        for (std::size_t n = k.first_cut; n < k.bytes.size(); ++n) {
            SCOPED_TRACE(testing::PrintToString(std::string(k.bytes)) + " cut after " + std::to_string(n));
            type(k.bytes.substr(0, n));
            EXPECT_EQ(poll(), "");
            EXPECT_EQ(poll(), "") << "still only its start";
            EXPECT_EQ(waiting(), 0);
            type(std::string(k.bytes.substr(n)) + "x");
            EXPECT_EQ(poll(), k.key);
            EXPECT_EQ(poll(), "120");
            EXPECT_EQ(poll(), "");
        }
    }
}

struct LocaleCase {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
};

// The first of LC_ALL, LC_CTYPE, LANG that is set and not empty decides.
TEST(LocaleNames, FirstSetNameDecidesTheCodeset) {
    const LocaleCase cases[] = {
        {nullptr,      nullptr,          nullptr,           false},
        {nullptr,      nullptr,          "en_US.UTF-8",     true},
        {nullptr,      nullptr,          "de_DE.utf8",      true},
        {nullptr,      nullptr,          "sr_RS.UTF-8@latin", true},
        {nullptr,      nullptr,          "en_US",           false},
        {nullptr,      nullptr,          "en_US.ISO-8859-1", false},
        {nullptr,      nullptr,          "C",               false},
        {nullptr,      "C.UTF-8",        "C",               true},
        {"C",          "C.UTF-8",        "en_US.UTF-8",     false},
        {"",           "",               "en_US.UTF-8",     true},
        {"POSIX",      nullptr,          "en_US.UTF-8",     false},
        {nullptr,      "en_GB.UTF8",     nullptr,           true},
        {nullptr,      nullptr,          "ja_JP.UTF-16",    false},
    };
    for (const LocaleCase& c : cases)
        EXPECT_EQ(locale_names_utf8(c.lc_all, c.lc_ctype, c.lang), c.utf8)
            << (c.lc_all ? c.lc_all : "-") << " / " << (c.lc_ctype ? c.lc_ctype : "-") << " / "
            << (c.lang ? c.lang : "-");
}

// What the start reads of the environment, in its one pass over the
// entries, is what getenv gives for each name: the first entry of exactly
// that name, an empty value as set. Every reader (the family, the program,
// the locale, the terminfo places) follows that one answer, so a name
// given twice cannot be read one way by one and the other way by another.
TEST(TerminalEnvironmentEntries, AreWhatGetenvGivesForEachName) {
    const std::vector<std::vector<const char*>> environments = {
        {},
        {"TERMINFO=/t", "TERMINFO_DIRS=/d:", "TERM=xterm", "HOME=/h"},
        {"TERM=", "TERM=xterm", "LANG=", "LANG=C.UTF-8"},
        {"TERM=xterm", "TERM=vt100", "HOME=/first", "HOME=/second"},
        {"TERMX=1", "TERM", "HOME", "HOMEDIR=/x", "TERMINFOS=/y", "LC_ALLX=C.UTF-8"},
        {"LANGUAGE=fr_FR.UTF-8", "LANG=C", "LC_ALL=", "LC_CTYPE=en_US.UTF-8"},
        {"LC_ALL=C", "LC_CTYPE=en_US.UTF-8", "PATH=/bin", "TERMINFO_DIRS="},
        // TERM twice: the console's family and the kitty program's key
        // flags were once read from different entries
        {"TERM=linux", "TERM=xterm-kitty"},
        {"TERM=xterm-kitty", "TERM=linux"},
        {"TERM=xterm", "XTERM_VERSION=XTerm(379)", "TERM=st-256color"},
        {"TERM=st-256color", "XTERM_VERSION=XTerm(379)", "TERM=xterm"},
        // a terminal's own entry twice, or set empty first
        {"TERM=xterm", "TERM_PROGRAM=vscode", "TERM_PROGRAM=WezTerm"},
        {"TERM=xterm", "TERM_PROGRAM=WezTerm", "TERM_PROGRAM=vscode"},
        {"TERM=xterm", "XTERM_VERSION=", "XTERM_VERSION=XTerm(379)"},
        {"TERM=xterm-256color", "XTERM_VERSIONS=1", "VTE_VERSIONX=2", "VTE_VERSION=7006"},
    };
    // The program as the readers would see it through getenv.
    auto program_by_getenv = [] {
        std::vector<EnvironmentValue> values;
        for (const std::string_view name : program_entry_names())
            values.push_back({name, std::getenv(std::string(name).c_str())});
        return terminal_program(std::getenv("TERM"), values);
    };
    auto same = [](const char* a, const char* b) { return a == b; };  // the same entry, or both unset
    char** const saved = environ;
    for (const auto& entries : environments) {
        std::vector<char*> env;
        std::string shown;
        for (const char* e : entries) {
            env.push_back(const_cast<char*>(e));
            shown += std::string(e) + " ";
        }
        env.push_back(nullptr);
        SCOPED_TRACE(shown);
        environ = env.data();
        const TerminalEnvironment found = read_terminal_environment();
        EXPECT_TRUE(same(found.term, std::getenv("TERM")));
        EXPECT_TRUE(same(found.terminfo.terminfo, std::getenv("TERMINFO")));
        EXPECT_TRUE(same(found.terminfo.home, std::getenv("HOME")));
        EXPECT_TRUE(same(found.terminfo.terminfo_dirs, std::getenv("TERMINFO_DIRS")));
        EXPECT_EQ(found.utf8, locale_names_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")));
        EXPECT_EQ(found.family, terminal_family(std::getenv("TERM")));
        EXPECT_EQ(found.program, program_by_getenv());
        environ = saved;
    }
}

}  // namespace
}  // namespace halvm
