#pragma once
// A pty for the keyboard's tests: keys are typed on the master, and the
// slave is the terminal the keyboard reads.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace halvm::test {

class TypingPty : public testing::Test {
protected:
    void SetUp() override {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave_, 0);
    }

    void TearDown() override {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }

    // The bytes typed that the slave has not read yet.
    int waiting() const {
        int n = 0;
        ::ioctl(slave_, FIONREAD, &n);
        return n;
    }

    // Types the bytes and waits until the line discipline has queued them.
    void type(std::string_view bytes) {
        const int before = waiting();
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        for (int i = 0; i < 30000 && waiting() < before + static_cast<int>(bytes.size()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(waiting(), before + static_cast<int>(bytes.size()));
    }

    int master_ = -1;
    int slave_ = -1;
};

}  // namespace halvm::test
