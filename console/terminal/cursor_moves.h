#pragma once
// The fewest bytes that take a VT terminal's cursor from where it stands
// to another cell: nothing, backspaces, CR, a move along the row (CUB,
// CUF), an absolute column or row (CHA, VPA), or CUP, each with the fewest
// digits. Between rows only absolute moves, which no scroll region or
// newline mode that the terminal was found in changes. Pure: it only
// builds bytes.

#include <cstddef>

#include "console/screen_model.h"

namespace halvm {

// What the terminal's own line discipline leaves alone. CR is sent only
// when it reaches the terminal as it is: a tty that turns CR into LF, or
// drops it at column 1, would move the cursor elsewhere.
struct CursorRules {
    bool plain_cr = false;  // CR: column 1, same row
};

// The longest move this builds, in bytes.
inline constexpr std::size_t kMaxMoveBytes = 24;

// Writes into `out` (room for kMaxMoveBytes) the cheapest way from `from`
// to `to` and returns its length. `row_shown`, when not null, is what the
// terminal shows on the cursor's row from column 1: cells in the grey the
// display draws with may be written again to step right over them.
std::size_t cursor_move(char* out, CursorAt from, CursorAt to, const CursorRules& rules,
                        const Cell* row_shown);

}  // namespace halvm
