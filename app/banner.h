#pragma once
// The fixed texts of the pause: the banner, one line to a row, and the
// frames of the marker that turns beside the title.

#include <array>
#include <string_view>

namespace halvm {

inline constexpr std::array<std::string_view, 15> kBanner = {
    "Press any key to abort...",
    "",
    "30 Second Halvermot Utility Running",
    "",
    "",
    "                             Brought to you by....",
    "",
    "                               Quorvanthile BBS",
    "",
    "                                   22 Nodes!",
    "",
    "                                950 Conferences",
    "",
    "                           (555) 014-2400 2400 Baud",
    "                           (555) 014-9600 9600 Baud",
};

inline constexpr std::array<std::string_view, 4> kMarkerFrames = {"[|]", "[/]", "[-]", "[\\]"};

// Beside the title: column 36 stays blank, the frame fills 37 to 39.
inline constexpr int kMarkerRow = 3;
inline constexpr int kMarkerCol = 37;

inline constexpr int kLaps = 100;
inline constexpr int kTicksPerLap = 80;

}  // namespace halvm
