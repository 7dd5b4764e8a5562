// What the signal handlers note (note_terminal_resized, note_continued) is
// acted on at the console's next poll: noted before the start, between
// polls, while the start of a key is kept, while a poll reads. The wait for
// a key acts on a note before it sleeps, and a signal that comes between
// its test of the notes and its sleep ends the sleep at once.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "console/console.h"
#include "console/posix/sys_io.h"
#include "tests/unit/typing_pty.h"

namespace halvm {
namespace {

class SignalNotes : public test::TypingPty {
protected:
    // A console on the pty that draws nothing (TERM=dumb): what is caught
    // up on shows only in the notes being cleared.
    std::unique_ptr<Console> started() {
        const char* term = std::getenv("TERM");
        const std::string saved = term ? term : "";
        ::setenv("TERM", "dumb", 1);
        auto console = std::make_unique<Console>();
        console->start(ConsoleStreams{slave_, slave_});
        if (term)
            ::setenv("TERM", saved.c_str(), 1);
        else
            ::unsetenv("TERM");
        return console;
    }

    void TearDown() override {
        sys_io() = saved_io_;
        TypingPty::TearDown();
    }

    static bool caught_up() {
        return detail::g_resized == 0 && detail::g_continued == 0 && detail::g_noted == 0;
    }

    const SysIo saved_io_ = sys_io();
};

std::string told(const KeyText& key) {
    std::string out;
    for (std::size_t i = 0; i < key.size(); ++i) out += (i > 0 ? " " : "") + std::to_string(key[i]);
    return out;
}

TEST_F(SignalNotes, AreActedOnAtTheStartedConsolesNextPoll) {
    note_terminal_resized();
    std::unique_ptr<Console> console = started();
    EXPECT_TRUE(console->poll_key().empty());
    EXPECT_TRUE(caught_up()) << "noted before the start";

    note_terminal_resized();
    note_continued();
    EXPECT_TRUE(console->poll_key().empty());
    EXPECT_TRUE(caught_up()) << "noted between polls";

    type("\033[15");
    EXPECT_TRUE(console->poll_key().empty());
    note_terminal_resized();
    EXPECT_TRUE(console->poll_key().empty());
    EXPECT_TRUE(caught_up()) << "noted while the start of a key is kept";
    type(";2~");
    const KeyText key = console->poll_key();
    ASSERT_EQ(key.size(), 2u) << "the key read whole: Shift+F5";
    EXPECT_EQ(key[0], 0);
    EXPECT_EQ(key[1], 88);

    console->hand_back();
    console.reset();
    // Into no keyboard (under AddressSanitizer, a write into the console
    // gone fails here); the next console started acts on it.
    note_terminal_resized();
    console = started();
    EXPECT_TRUE(console->poll_key().empty());
    EXPECT_TRUE(caught_up()) << "noted while no console was started";
    console->hand_back();
}

// A note that comes while a poll reads, after the poll's catch-up found
// nothing (the idle read, the first byte of a key, the reads of a whole key,
// the rest of a key kept, a key dropped), is not lost, nor is any byte kept:
// the poll gives what it read, and the next one acts on the note.
bool g_note_in_read = false;
ssize_t read_then_note(int fd, void* buf, std::size_t n) {
    if (g_note_in_read) note_terminal_resized();
    g_note_in_read = false;
    return ::read(fd, buf, n);
}

TEST_F(SignalNotes, ANoteThatComesWhileAPollReadsIsActedOnByTheNextPoll) {
    std::unique_ptr<Console> console = started();
    struct Case {
        std::string_view kept;   // typed and polled first
        std::string_view typed;  // then typed, and polled with the note
        std::string_view key;
    };
    const Case cases[] = {
        {"", "", ""},                // the idle read
        {"", "a", "97"},             // the first byte of a poll
        {"", "\033[15;2~", "0 88"},  // the reads of a whole key
        {"\033[15", ";2~", "0 88"},  // the rest of a key kept
        {"", "\033[1;5A", ""},       // a key dropped
    };
    sys_io().read = read_then_note;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.kept) + "|" + std::string(c.typed)));
        if (!c.kept.empty()) {
            type(c.kept);
            EXPECT_EQ(told(console->poll_key()), "");
        }
        if (!c.typed.empty()) type(c.typed);
        g_note_in_read = true;
        EXPECT_EQ(told(console->poll_key()), c.key);
        EXPECT_FALSE(caught_up()) << "noted after the poll's catch-up";
        EXPECT_EQ(told(console->poll_key()), "");
        EXPECT_TRUE(caught_up());
        EXPECT_EQ(waiting(), 0);
    }
    console->hand_back();
}

// The wait for a key (halvm-keys, the fatal-error prompt) acts on a note
// that came before it, then sleeps; each sleep here is told whether the
// console had caught up when it began, and types a key so that it ends.
int g_sleeps = 0;
bool g_caught_up_at_sleep = false;
int g_typing_master = -1;
int type_then_sleep(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask) {
    g_caught_up_at_sleep = detail::g_resized == 0 && detail::g_noted == 0;
    if (::write(g_typing_master, "z", 1) != 1) return -1;
    return kPpoll(fds, n, timeout, mask);
}
int sleep_after_typing(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask) {
    ++g_sleeps;
    return type_then_sleep(fds, n, timeout, mask);
}

TEST_F(SignalNotes, TheWaitForAKeyActsOnANoteBeforeItSleeps) {
    std::unique_ptr<Console> console = started();
    g_typing_master = master_;
    g_sleeps = 0;
    sys_io().ppoll = sleep_after_typing;
    note_terminal_resized();
    const KeyPoll k = console->wait_key();
    EXPECT_EQ(told(k.key), "122");
    EXPECT_EQ(g_sleeps, 1);
    EXPECT_TRUE(g_caught_up_at_sleep);
    console->hand_back();
}

// A signal that comes after the wait has found nothing noted, and before it
// sleeps, ends the sleep at once: the console acts on it and sleeps again,
// without waiting for a key first. The first sleep here raises SIGWINCH
// just before it begins (a handler that runs then, in the gap, would leave
// the sleep to wait for a key: it types one so that the test ends, and the
// test fails); the second types the key.
void on_resize(int) { note_terminal_resized(); }
bool g_handled_in_gap = false;
int g_first_sleep_result = 0;
int g_first_sleep_errno = 0;
int raise_then_sleep(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask) {
    if (++g_sleeps == 1) {
        ::raise(SIGWINCH);
        g_handled_in_gap = detail::g_resized != 0;
        if (g_handled_in_gap && ::write(g_typing_master, "z", 1) != 1) return -1;
        g_first_sleep_result = kPpoll(fds, n, timeout, mask);
        g_first_sleep_errno = errno;
        return g_first_sleep_result;
    }
    return type_then_sleep(fds, n, timeout, mask);
}

TEST_F(SignalNotes, ASignalBetweenTheWaitsTestAndItsSleepEndsTheSleep) {
    struct sigaction resize {};
    resize.sa_handler = on_resize;
    sigemptyset(&resize.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGWINCH, &resize, &before), 0);
    std::unique_ptr<Console> console = started();
    g_typing_master = master_;
    g_sleeps = 0;
    sys_io().ppoll = raise_then_sleep;
    const KeyPoll k = console->wait_key();
    ::sigaction(SIGWINCH, &before, nullptr);
    EXPECT_FALSE(g_handled_in_gap) << "the signal was let in before the sleep";
    EXPECT_EQ(g_first_sleep_result, -1);
    EXPECT_EQ(g_first_sleep_errno, EINTR);
    EXPECT_EQ(g_sleeps, 2);
    EXPECT_TRUE(g_caught_up_at_sleep) << "caught up on the resize before the second sleep";
    EXPECT_EQ(told(k.key), "122");
    EXPECT_TRUE(caught_up());
    console->hand_back();
}

// The wait ends, as the input's end, when the terminal goes.
TEST_F(SignalNotes, TheWaitForAKeyEndsWhenTheTerminalHangsUp) {
    std::unique_ptr<Console> console = started();
    ::close(master_);
    master_ = -1;
    const KeyPoll k = console->wait_key();
    EXPECT_TRUE(k.input_ended);
    EXPECT_TRUE(k.key.empty());
    console->hand_back();
}

}  // namespace
}  // namespace halvm
