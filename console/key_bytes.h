#pragma once
// What made each key the keyboard takes, for a tool that shows it
// (halvm-keys --bytes): the bytes read from a terminal, or the fields of a
// console record. halvm sets none; with none set nothing is spent on it.

#include <cstdint>
#include <span>

#include "console/key_text.h"

namespace halvm {

class KeyBytesSink {
public:
    // `key` is empty for a key that is dropped (the PC has no code for it).
    virtual void key_bytes(std::span<const std::uint8_t> bytes, const KeyText& key) = 0;

protected:
    ~KeyBytesSink() = default;
};

}  // namespace halvm
