#include "console/terminal/terminfo.h"

namespace halvm {

namespace {

constexpr int kLegacyMagic = 0432;
constexpr int kWideNumbersMagic = 01036;
constexpr std::size_t kHeaderBytes = 12;
// The place of `bce` in the standard order of boolean capabilities.
constexpr int kBceIndex = 28;

int short_at(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool terminfo_has_bce(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < kHeaderBytes) return false;
    const int magic = short_at(data);
    if (magic != kLegacyMagic && magic != kWideNumbersMagic) return false;
    const int names = short_at(data + 2);
    const int booleans = short_at(data + 4);
    if (names < 0 || booleans <= kBceIndex) return false;
    const std::size_t at = kHeaderBytes + static_cast<std::size_t>(names) + kBceIndex;
    // Absent is 0 and cancelled is -2: only 1 sets the flag.
    return at < size && data[at] == 1;
}

}  // namespace halvm
