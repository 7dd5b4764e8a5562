// Giving the terminal back: the end bytes go once per take-over, whoever
// asks. (A signal inside the write of a take-over: end_bytes_test.cpp.)

#include <gtest/gtest.h>
#include <signal.h>

#include "console/posix/end_bytes.h"
#include "console/posix/hand_back.h"
#include "tests/unit/give_back_pipe.h"

namespace halvm {
namespace {

using HandBackTest = test::GiveBackPipe;

// A take-over whose write sends nothing, for the end bytes "END".
void take_over() {
    EndBytes::take_over({"END", "", 0, 0}, {1, 1}, [] {});
}

TEST_F(HandBackTest, TheEndBytesGoOncePerTakeOver) {
    EndBytes::renew({"END", "", 0, 0}, {1, 1});
    hand_back::give_back();
    EXPECT_EQ(sent(), "") << "nothing taken, nothing owed";
    take_over();
    hand_back::give_back();
    hand_back::give_back();
    ::raise(SIGUSR1);
    EXPECT_EQ(sent(), "END");
    EXPECT_TRUE(hand_back::take_screen_given_back());
    // Taken again (a continue): owed once more.
    take_over();
    ::raise(SIGUSR1);
    hand_back::give_back();
    EXPECT_EQ(sent(), "END");
}

}  // namespace
}  // namespace halvm
