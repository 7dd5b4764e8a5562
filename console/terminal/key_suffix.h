#pragma once
// rxvt ends its "CSI n ~" forms with another byte to say Shift, Ctrl or
// both. The one list of those final bytes, for the parser (where a form
// ends), the decoder (what it means) and the keyboard (where a form too
// long to hold ends).

#include <cstdint>

namespace halvm {

struct SuffixFinal {
    std::uint8_t byte;
    std::uint8_t modifiers;  // as the key tables count them: Shift 1, Ctrl 4
};

inline constexpr SuffixFinal kSuffixFinals[] = {
    {'~', 0},
    {'$', 1},
    {'^', 4},
    {'@', 4 | 1},
};

// The entry for `byte`, or null.
constexpr const SuffixFinal* find_suffix_final(std::uint8_t byte) {
    for (const SuffixFinal& s : kSuffixFinals)
        if (s.byte == byte) return &s;
    return nullptr;
}

}  // namespace halvm
