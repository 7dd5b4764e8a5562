#include "console/key_decoder.h"

namespace halvm {

// Placeholder until the table-driven decoder lands: each byte is one key.
Decoded decode_key(std::span<const std::uint8_t> bytes, bool, const DecoderOptions&) {
    return {DecodeStatus::key, KeyText::character(bytes[0]), 1};
}

}  // namespace halvm
