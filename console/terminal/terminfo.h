#pragma once
// Reads what the display needs from a terminal's compiled terminfo entry,
// without a curses library: whether erasing fills with the current
// background colour (`bce`). Pure: the entry's bytes in. Finding and
// reading the entry's file is the POSIX side's (console/posix/terminfo_files.h).

#include <cstddef>
#include <cstdint>

namespace halvm {

// Whether the compiled entry in `data` (the file's first bytes) sets
// `bce`. Both the legacy format and the 32-bit number format share the
// header and the boolean section, which is all this looks at. A short,
// damaged or unknown file gives false.
bool terminfo_has_bce(const std::uint8_t* data, std::size_t size);

}  // namespace halvm
