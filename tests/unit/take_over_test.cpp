// Which take-over each terminal gets, from the environment it gives its
// child: the bytes that differ go only to the terminal that takes them (a
// terminal that ignores XTSAVE's '?' may read "CSI s" as its own cursor
// save; on every terminal but the Linux console SI is needed), and what
// the end gives back undoes what was put, the last first.

#include "console/terminal/take_over.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/posix/environment.h"

namespace halvm {
namespace {

constexpr std::string_view kCommon = "\x1b(B";
constexpr std::string_view kModesOff = "\x1b[4l\x1b[?6;69l";
constexpr std::string_view kRestore = "\x1b[0m\x1b" "8";

struct TakeOverCase {
    std::vector<const char*> env;
    std::string put;
    std::string give_back;
};

TEST(TakeOver, EachTerminalGetsOnlyWhatItTakes) {
    const std::string plain = "\x1b" "7" + std::string(kCommon) + "\x0f" + std::string(kModesOff);
    const std::string urxvt = "\x1b" "7\x1b[?6s" + std::string(kCommon) + "\x0f" + std::string(kModesOff);
    const std::string linux_console = "\x1b" "7" + std::string(kCommon) + "\x1b)B" + std::string(kModesOff);
    const std::string restore(kRestore);
    const TakeOverCase cases[] = {
        {{"TERM=xterm-256color", "XTERM_VERSION=XTerm(379)"},              plain,         restore},
        {{"TERM=xterm-kitty", "KITTY_WINDOW_ID=1"},                        plain,         restore},
        {{"TERM=st-256color"},                                             plain,         restore},
        {{"TERM=tmux-256color", "TMUX=/tmp/t,1,0"},                        plain,         restore},
        {{}, plain, restore},
        // urxvt, as it starts its child: its origin mode saved and given
        // back, before DECRC (which the switch of origin mode would undo)
        {{"TERM=rxvt-unicode-256color", "COLORTERM=rxvt-xpm"},             urxvt,         "\x1b[?6r" + restore},
        // urxvt not known: over ssh (TERM alone), rxvt, a terminal started
        // from urxvt, tmux in urxvt
        {{"TERM=rxvt-unicode-256color"},                                   plain,         restore},
        {{"TERM=rxvt", "COLORTERM=rxvt-xpm"},                              plain,         restore},
        {{"TERM=xterm", "XTERM_VERSION=XTerm(379)", "COLORTERM=rxvt-xpm"}, plain,         restore},
        {{"TERM=tmux-256color", "TMUX=/tmp/t,1,0", "COLORTERM=rxvt-xpm"},  plain,         restore},
        // the Linux console: G1 = ASCII instead of SI, and no G2 or G3
        {{"TERM=linux"},                                                   linux_console, restore},
        {{"TERM=linux", "COLORTERM=rxvt-xpm"},                             linux_console, restore},
    };
    for (const TakeOverCase& c : cases) {
        std::vector<const char*> env = c.env;
        std::string shown;
        for (const char* e : env) shown += std::string(e) + " ";
        SCOPED_TRACE(shown);
        env.push_back(nullptr);
        const TerminalEnvironment found = terminal_environment(env.data());
        const TakeOver take_over(found.family, found.program);
        EXPECT_EQ(take_over.put(), c.put);
        EXPECT_EQ(take_over.give_back(), c.give_back);
    }
}

}  // namespace
}  // namespace halvm
