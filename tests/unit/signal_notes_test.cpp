// What the signal handlers note (note_terminal_resized, note_continued)
// reaches the started console's keyboard, and the console's next poll acts
// on it: noted before the start, between polls, while the start of a key is
// kept. A console that is gone is told nothing. (The keyboard's part, a
// note that comes while a poll reads: key_keyboard_test.cpp.)

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "console/console.h"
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

    static bool caught_up() { return detail::g_resized == 0 && detail::g_continued == 0; }
};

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

}  // namespace
}  // namespace halvm
