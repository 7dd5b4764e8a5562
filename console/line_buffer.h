#pragma once
// Bytes made afresh for each line and reused from one to the next: it
// grows to the longest line, and never shrinks.

#include <cstddef>
#include <memory>
#include <string_view>

namespace halvm {

class LineBuffer {
public:
    // Room for at least `size` bytes; what it held is not kept.
    void reserve(std::size_t size) {
        if (size <= capacity_) return;
        bytes_.reset(new char[size]);
        capacity_ = size;
    }
    // `text` then `end`, as one run of bytes.
    std::string_view make(std::string_view text, std::string_view end) {
        reserve(text.size() + end.size());
        const std::size_t n = text.copy(bytes_.get(), text.size());
        return {bytes_.get(), n + end.copy(bytes_.get() + n, end.size())};
    }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t capacity_ = 0;
};

}  // namespace halvm
