#pragma once
// Turns the bytes a terminal sends for one key press into a KeyText.
// Pure: bytes in, one decision out. The keyboard reads one byte at a time and
// asks after each one, so it never takes a byte beyond the key it returns.

#include <cstddef>
#include <cstdint>
#include <span>

#include "console/key_text.h"
#include "console/terminal/key_strings.h"
#include "console/terminal/terminal_family.h"

namespace halvm {

// The most bytes one key may take. Real terminals send at most about 20 for
// a key; a control sequence that runs on past this is dropped (see runs_on).
inline constexpr std::size_t kMaxKeyBytes = 32;

enum class DecodeStatus {
    key,        // `key` holds the key text; `consumed` bytes make up the key
    dropped,    // a key that yields nothing; `consumed` bytes are gone
    need_more,  // the bytes so far begin a longer form: more must be read
};

struct Decoded {
    using Status = DecodeStatus;
    DecodeStatus status = DecodeStatus::need_more;
    KeyText key;
    std::size_t consumed = 0;
    // Dropped because a control sequence reached kMaxKeyBytes without its
    // final byte: the bytes after it, up to that final byte, still belong
    // to it (see overlong_tail_byte).
    bool runs_on = false;
};

struct DecoderOptions {
    // Characters of more than one byte are UTF-8 (the locale says so).
    bool utf8 = false;
    // The terminal, as $TERM names it: its own forms are read as its keys.
    TerminalFamily terminal = TerminalFamily::other;
    // The strings this terminal is known to send for keys (its terminfo
    // entry's, its program's), read before the built-in forms; null: none.
    const KeyStrings* strings = nullptr;
};

// `bytes` is never empty (an empty span gives `dropped` with nothing
// consumed). `at_end` says no further byte is available right now. That
// decides the three forms that are keys by themselves as well as the
// start of longer ones: ESC alone is the Esc key, ESC O alone is Alt+O,
// ESC ESC alone is Alt+Esc (dropped). Every other form whose introducer
// promises more (ESC [ and what may follow it, ESC O with a parameter, a
// UTF-8 lead byte and its continuation bytes so far) stays need_more: it is
// never a key by itself, and the keyboard keeps it until the rest comes.
// With kMaxKeyBytes bytes the result is never need_more.
//
// A string of `options.strings` wins over the built-in forms: the bytes are
// its key where they begin with it (the longest one), and ESC before it is
// Alt with that key; only where that key has no PC code and a built-in
// form reads the same bytes as a key is that key read instead. While the
// bytes so far are the start of a longer string they are need_more; at_end
// they are read by the built-in forms, unless those would read only a part
// of them as a key (ESC [ O 3, the start of terminology's ESC [ O 3 P, is
// CSI O and a 3 to them): they are kept then, as any cut key.
Decoded decode_key(std::span<const std::uint8_t> bytes, bool at_end,
                   const DecoderOptions& options = {});

// Where a byte read after a `runs_on` sequence stands.
enum class TailByte {
    inside,   // a parameter or intermediate byte: part of the sequence
    last,     // the final byte: part of it, and it ends there
    outside,  // not a sequence byte: the sequence had ended; this is the next key
};
TailByte overlong_tail_byte(std::uint8_t byte);

}  // namespace halvm
