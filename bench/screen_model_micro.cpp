// The screen model's write_line on the paths the pause takes, and the same
// frame carried on to the terminal display with its write() replaced, so
// that only the work of finding and formatting the change is measured.

#include <benchmark/benchmark.h>

#include <string>

#include "app/banner.h"
#include "bench/alloc_count.h"
#include "console/screen_model.h"
#include "console/posix/sys_io.h"
#include "console/posix/terminal_display.h"

namespace {

using halvm::ScreenModel;

void BM_WriteLineMarkerFrame(benchmark::State& state) {
    ScreenModel model(25, 80);
    std::size_t i = 0;
    for (auto _ : state) {
        model.move_cursor(halvm::kMarkerRow, halvm::kMarkerCol);
        model.write_line(halvm::kMarkerFrames[i++ % 4]);
        benchmark::DoNotOptimize(model.take_damage());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteLineMarkerFrame);

void BM_ClearAndBanner(benchmark::State& state) {
    ScreenModel model(25, 80);
    for (auto _ : state) {
        model.clear();
        for (std::string_view line : halvm::kBanner) model.write_line(line);
        benchmark::DoNotOptimize(model.take_damage());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(halvm::kBanner.size()));
}
BENCHMARK(BM_ClearAndBanner);

// On the last scrolling row every line end scrolls rows 1 to 23 up.
void BM_WriteLineScrolling(benchmark::State& state) {
    ScreenModel model(25, 80);
    const std::string text(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        model.move_cursor(24, 1);
        model.write_line(text);
        benchmark::DoNotOptimize(model.take_damage());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteLineScrolling)->Arg(0)->Arg(3)->Arg(80)->Arg(81);

std::size_t sent_bytes = 0;
ssize_t count_write(int, const void*, std::size_t n) {
    sent_bytes += n;
    return static_cast<ssize_t>(n);
}

// One marker frame from the model to the bytes for the terminal.
void BM_FrameToDisplay(benchmark::State& state) {
    halvm::SysIo& io = halvm::sys_io();
    const halvm::SysIo saved = io;
    io.write = count_write;
    ScreenModel model(25, 80);
    halvm::TerminalDisplay display;
    display.start(1, 25, 80);
    model.clear();
    for (std::string_view line : halvm::kBanner) model.write_line(line);
    display.present(model);

    sent_bytes = 0;
    const std::uint64_t allocs_before = halvm::bench::allocations_so_far();
    std::size_t i = 0;
    for (auto _ : state) {
        model.move_cursor(halvm::kMarkerRow, halvm::kMarkerCol);
        model.write_line(halvm::kMarkerFrames[i++ % 4]);
        display.present(model);
    }
    // Taken before the counters below, which allocate themselves.
    const auto allocs = static_cast<double>(halvm::bench::allocations_so_far() - allocs_before);
    const auto frames = static_cast<double>(state.iterations());
    state.counters["bytes_per_frame"] = static_cast<double>(sent_bytes) / frames;
    state.counters["allocs_per_frame"] = allocs / frames;
    io = saved;
}
BENCHMARK(BM_FrameToDisplay);

}  // namespace
