#pragma once
// Reads what halvm needs from a terminal's compiled terminfo entry, without
// a curses library: whether erasing fills with the current background
// colour (`bce`), and the strings its keys send. Pure: the entry's bytes
// in. Finding and reading the entry's file is the POSIX side's
// (console/posix/terminfo_files.h).

#include <cstddef>
#include <cstdint>

#include "console/terminal/key_strings.h"

namespace halvm {

// The largest compiled entry there is (the limit of the format with
// extended capabilities): a file is read whole up to this.
inline constexpr std::size_t kMaxTerminfoBytes = 32768;

// What the entry says.
struct TerminfoFacts {
    bool bce = false;
    // The keys it names, as the built-in forms do not all read them (see
    // terminfo.cpp for which are taken and which are not).
    KeyStrings keys;
};

// The compiled entry in `data` (the file's bytes), in the legacy format or
// the 32-bit number format, with its extended capabilities where it has
// them. What a short, damaged or unknown file does not hold whole is not
// taken: no bce, no key strings from a section that does not fit.
TerminfoFacts read_terminfo(const std::uint8_t* data, std::size_t size);

// Whether the entry in `data` sets `bce`: its header and boolean section
// are all this looks at.
bool terminfo_has_bce(const std::uint8_t* data, std::size_t size);

}  // namespace halvm
