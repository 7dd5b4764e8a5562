#pragma once
// The pause itself: clear, banner, then a counted wait of 100 laps of 80
// ticks with a turning marker. It is counted, not timed: no clock, no sleep.
// A key ends it at once. Written against any console with the five
// operations, so a test can count what it does.

#include <array>
#include <cstddef>
#include <string_view>

#include "app/banner.h"

namespace halvm {

// The frame written at `tick`, or nullptr on ticks that write none:
// ticks 10, 20, ..., 80 give frames 1, 2, 3, 4, 1, 2, 3, 4.
namespace detail {

// What the eight equality tests find for each tick of a lap, worked out
// once: at most one of them matches, so a table gives the same answer.
inline constexpr auto kFrameAtTick = [] {
    std::array<const std::string_view*, kTicksPerLap + 1> at{};
    for (int n = 1; n <= 8; ++n) at[static_cast<std::size_t>(n * 10)] = &kMarkerFrames[static_cast<std::size_t>((n - 1) % 4)];
    return at;
}();

}  // namespace detail

inline const std::string_view* frame_for_tick(int tick) {
    if (tick < 1 || tick > kTicksPerLap) return nullptr;
    return detail::kFrameAtTick[static_cast<std::size_t>(tick)];
}

template <class Console>
[[noreturn]] void run_wait_utility(Console& console) {
    console.clear_screen();
    for (std::string_view line : kBanner) console.write_line(line);

    for (int lap = 1; lap <= kLaps; ++lap) {
        for (int tick = 1; tick <= kTicksPerLap; ++tick) {
            console.move_cursor(kMarkerRow, kMarkerCol);
            if (const std::string_view* frame = frame_for_tick(tick)) console.write_line(*frame);
            if (!console.poll_key().empty()) console.end_program();
        }
    }
    console.end_program();
}

}  // namespace halvm
