// The key decoder fed as the keyboard feeds it: one byte more at a time
// until it decides, over corpora of the sequences terminals send.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/terminal/key_decoder.h"

namespace {

using halvm::DecodeStatus;

// One key's bytes each.
const std::vector<std::string_view> kCharacters = {"a", "Z", "7", " ", "\x03", "\r", "\x7f", "\x1a"};
const std::vector<std::string_view> kCursorKeys = {"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[H",
                                                   "\x1b[F", "\x1bOA", "\x1b[2~", "\x1b[3~", "\x1b[5~"};
const std::vector<std::string_view> kFunctionKeys = {"\x1bOP",    "\x1bOS",    "\x1b[15~",   "\x1b[24~",
                                                     "\x1b[1;2P", "\x1b[1;5Q", "\x1b[15;3~", "\x1b[Z"};
const std::vector<std::string_view> kModified = {"\x1b[1;5D", "\x1b[1;5C", "\x1b[1;3A", "\x1b[5;5~",
                                                 "\x1b" "a",  "\x1b" "1",  "\x1b\r",    "\x1b[1;5A"};
const std::vector<std::string_view> kUtf8 = {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xc3\xbc"};

std::vector<std::string_view> mixed() {
    std::vector<std::string_view> all;
    for (const auto* set : {&kCharacters, &kCursorKeys, &kFunctionKeys, &kModified, &kUtf8})
        all.insert(all.end(), set->begin(), set->end());
    all.push_back("\x1b");  // Esc alone: decided only when nothing follows
    return all;
}

// Like the keyboard: ask after each byte; with the key's last byte read
// and the decoder still unsure, nothing more is coming.
std::size_t decode_one(std::string_view key, const halvm::DecoderOptions& options) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(key.data());
    for (std::size_t n = 1;; ++n) {
        const bool at_end = n == key.size();
        const halvm::Decoded d = halvm::decode_key({bytes, n}, at_end, options);
        benchmark::DoNotOptimize(d);
        if (d.status != DecodeStatus::need_more || at_end) return d.consumed;
    }
}

void BM_DecodeKeys(benchmark::State& state, const std::vector<std::string_view>& corpus) {
    const halvm::DecoderOptions options{.utf8 = true};
    std::size_t bytes = 0;
    for (std::string_view k : corpus) bytes += k.size();
    for (auto _ : state)
        for (std::string_view k : corpus) benchmark::DoNotOptimize(decode_one(k, options));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * corpus.size()));
}

BENCHMARK_CAPTURE(BM_DecodeKeys, mixed, mixed());
BENCHMARK_CAPTURE(BM_DecodeKeys, characters, kCharacters);
BENCHMARK_CAPTURE(BM_DecodeKeys, cursor_keys, kCursorKeys);
BENCHMARK_CAPTURE(BM_DecodeKeys, function_keys, kFunctionKeys);
BENCHMARK_CAPTURE(BM_DecodeKeys, modified_keys, kModified);
BENCHMARK_CAPTURE(BM_DecodeKeys, utf8_characters, kUtf8);

}  // namespace
