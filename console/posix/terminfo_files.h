#pragma once
// Finds the terminal's compiled terminfo entry where the environment and
// the system keep them, and reads it: one open and one read of one small
// file. What the entry says is read by console/terminal/terminfo.h.

#include "console/terminal/terminfo.h"

namespace halvm {

// Whether `name` may be used as a file name in a terminfo directory: not
// empty, not "." or "..", no '/', and short. Anything else could steer the
// look-up outside the directories.
bool safe_terminal_name(const char* name);

// Where to look, as the environment gives it (any may be null).
struct TerminfoPlaces {
    const char* terminfo = nullptr;       // $TERMINFO
    const char* home = nullptr;           // $HOME, for ~/.terminfo
    const char* terminfo_dirs = nullptr;  // $TERMINFO_DIRS, ':'-separated
};

// Looks for `term`'s entry in $TERMINFO, ~/.terminfo, each of
// $TERMINFO_DIRS (an empty element stands for the system directories),
// then /etc/terminfo, /lib/terminfo and /usr/share/terminfo, under its
// first letter or that letter in hex; the first entry found decides. What
// it says (no bce, no key strings when there is none, it cannot be read,
// or the name is not safe).
TerminfoFacts terminal_entry(const char* term, const TerminfoPlaces& places);

}  // namespace halvm
