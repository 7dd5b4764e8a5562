/*
 * Packs key strings end to end in one fixed pool, each found by offset and length, and compares
 * input with them in the order kept.
 */
#include "console/terminal/key_strings.h"

#include <algorithm>
#include <cstring>

namespace halvm {

bool KeyStrings::add(std::span<const std::uint8_t> bytes, PcKey key, std::uint8_t bits) {
    constexpr std::uint8_t kEsc = 0x1B;
    if (bytes.size() < 2 || bytes.size() > kMaxKeyStringBytes || bytes[0] != kEsc || bytes[1] == kEsc) return false;
    // Both limits are tested before anything is written, so a refused string leaves the pool and
    // the table unchanged.
    if (count_ == kMaxStrings || used_ + bytes.size() > kMaxBytes) return false;
    std::memcpy(pool_.data() + used_, bytes.data(), bytes.size());
    strings_[count_++] = {static_cast<std::uint16_t>(used_), static_cast<std::uint8_t>(bytes.size()), key, bits};
    used_ += bytes.size();
    return true;
}

KeyStrings::Match KeyStrings::match(std::span<const std::uint8_t> bytes) const {
    Match m;
    for (const KeyString& s : strings()) {
        const std::size_t n = std::min<std::size_t>(s.length, bytes.size());
        // Only the shared length is compared: two bytes read, ESC [, agree with a kept ESC [ A and
        // set longer.
        if (std::memcmp(pool_.data() + s.at, bytes.data(), n) != 0) continue;
        if (s.length > bytes.size())
            m.longer = true;
        else if (m.longest == nullptr || s.length > m.longest->length)
            m.longest = &s;
    }
    return m;
}

}  // namespace halvm
