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

// A frame every tenth tick, the last of each round of ten.
inline constexpr int kTicksPerFrame = 10;
inline constexpr int kRoundsPerLap = kTicksPerLap / kTicksPerFrame;
static_assert(kTicksPerLap % kTicksPerFrame == 0);

// What the eight equality tests find for each tick of a lap, worked out
// once: at most one of them matches, so a table gives the same answer.
inline constexpr auto kFrameAtTick = [] {
    std::array<const std::string_view*, kTicksPerLap + 1> at{};
    for (int n = 1; n <= kRoundsPerLap; ++n)
        at[static_cast<std::size_t>(n * kTicksPerFrame)] = &kMarkerFrames[static_cast<std::size_t>((n - 1) % 4)];
    return at;
}();

}  // namespace detail

inline const std::string_view* frame_for_tick(int tick) {
    if (tick < 1 || tick > kTicksPerLap) return nullptr;
    return detail::kFrameAtTick[static_cast<std::size_t>(tick)];
}

namespace detail {

// One tick: the cursor to the marker's place, the frame where there is one,
// a poll; a key ends the program.
template <class Console>
inline void tick(Console& console, const std::string_view* frame) {
    console.move_cursor(kMarkerRow, kMarkerCol);
    if (frame != nullptr) console.write_line(*frame);
    if (!console.poll_key().empty()) console.end_program();
}

// Round `round` of a lap (1 to kRoundsPerLap): nine ticks without a frame,
// then the one with the round's frame, the ticks that frame_for_tick gives.
// The ticks without one, nearly all of them, then test nothing for a frame.
template <class Console>
inline void run_round(Console& console, int round) {
    for (int tick = 1; tick < kTicksPerFrame; ++tick) detail::tick(console, nullptr);
    detail::tick(console, frame_for_tick(round * kTicksPerFrame));
}

}  // namespace detail

// Each lap goes round by round (detail::run_round; the tick benchmark runs the
// same rounds).
template <class Console>
[[noreturn]] void run_wait_utility(Console& console) {
    console.clear_screen();
    for (std::string_view line : kBanner) console.write_line(line);

    for (int lap = 1; lap <= kLaps; ++lap)
        for (int round = 1; round <= detail::kRoundsPerLap; ++round) detail::run_round(console, round);
    console.end_program();
}

}  // namespace halvm
