// The wait's ticks on a real pty: halvm's console, through the wait's own
// rounds of ten ticks (detail::run_round), against the bare system calls those
// ticks need (one non-blocking read each, a frame write on the tenth). The
// difference is the console's own cost; both count ten ticks an iteration.

#include <benchmark/benchmark.h>
#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "app/wait_utility.h"
#include "bench/alloc_count.h"
#include "console/console.h"

namespace {

// A pty whose output a thread throws away, as a terminal would take it.
class DrainedPty {
public:
    DrainedPty() {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) std::abort();
        drain_ = std::thread([this] {
            char buf[4096];
            while (::read(master_, buf, sizeof buf) > 0) {
            }
        });
    }
    ~DrainedPty() {
        ::close(slave_);  // the drain thread sees EIO and ends
        drain_.join();
        ::close(master_);
    }
    int slave() const { return slave_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::thread drain_;
};

void BM_ConsoleTick(benchmark::State& state) {
    ::setenv("TERM", "xterm-256color", 1);
    DrainedPty pty;
    halvm::Console console;
    console.start({pty.slave(), pty.slave()});
    console.clear_screen();
    for (std::string_view line : halvm::kBanner) console.write_line(line);

    const std::uint64_t allocs_before = halvm::bench::allocations_so_far();
    int round = 0;
    for (auto _ : state) {
        round = round % halvm::detail::kRoundsPerLap + 1;
        halvm::detail::run_round(console, round);
    }
    const auto allocs = static_cast<double>(halvm::bench::allocations_so_far() - allocs_before);
    const auto ticks = static_cast<double>(state.iterations()) * halvm::detail::kTicksPerFrame;
    state.counters["allocs_per_tick"] = allocs / ticks;
    console.hand_back();
}
BENCHMARK(BM_ConsoleTick);

void BM_BareTick(benchmark::State& state) {
    DrainedPty pty;
    termios t{};
    ::tcgetattr(pty.slave(), &t);
    // The console's key mode; output processing stays on, as it does there.
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(pty.slave(), TCSANOW, &t);
    constexpr std::string_view kFrame = "\x1b[3;38H/";
    for (auto _ : state) {
        for (int tick = 1; tick <= halvm::detail::kTicksPerFrame; ++tick) {
            if (tick == halvm::detail::kTicksPerFrame)
                benchmark::DoNotOptimize(::write(pty.slave(), kFrame.data(), kFrame.size()));
            unsigned char byte = 0;
            benchmark::DoNotOptimize(::read(pty.slave(), &byte, 1));
        }
    }
}
BENCHMARK(BM_BareTick);

}  // namespace
