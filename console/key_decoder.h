#pragma once
// Turns the bytes a terminal sends for one key press into a KeyText.
// Pure: bytes in, one decision out. The keyboard reads one byte at a time and
// asks after each one, so it never takes a byte beyond the key it returns.

#include <cstddef>
#include <cstdint>
#include <span>

#include "console/key_text.h"

namespace halvm {

enum class DecodeStatus {
    key,        // `key` holds the key text; `consumed` bytes make up the key
    dropped,    // a key that yields nothing; `consumed` bytes are gone
    need_more,  // the bytes so far begin a longer form: read another byte
};

struct Decoded {
    DecodeStatus status = DecodeStatus::need_more;
    KeyText key;
    std::size_t consumed = 0;
};

struct DecoderOptions {
    // Characters of more than one byte are UTF-8 (the locale says so).
    bool utf8 = false;
};

// `bytes` is never empty. `at_end` says no further byte is available right
// now, so the decision must be made with what is there: an ESC alone is the
// Esc key, a cut-off sequence is dropped whole. With `at_end` false the
// result may be need_more; with `at_end` true it never is.
Decoded decode_key(std::span<const std::uint8_t> bytes, bool at_end,
                   const DecoderOptions& options = {});

}  // namespace halvm
