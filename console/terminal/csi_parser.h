#pragma once
// The ECMA-48 grammar of the control sequences terminals send for keys:
// CSI, parameter bytes, intermediate bytes, a final byte; SS3 and a final
// byte. Finds where a sequence ends and what its parts are; what the
// sequence means is the key tables' business.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace halvm {

enum class SequenceIntro : std::uint8_t {
    csi,          // ESC [
    ss3,          // ESC O
    csi_bracket,  // ESC [ [ and one byte: the Linux console's F1 to F5
};

// One parameter: a number, or numbers joined by ':' (kitty's key:shifted
// and modifier:event). An empty number is 0, as ECMA-48 has it.
struct SequenceParam {
    static constexpr std::size_t kMaxParts = 3;
    std::array<std::uint32_t, kMaxParts> parts{};
};

struct ControlSequence {
    static constexpr std::size_t kMaxParams = 4;
    // Numbers beyond this make the sequence malformed (and cannot overflow).
    static constexpr std::uint32_t kMaxNumber = 65535;

    SequenceIntro intro = SequenceIntro::csi;
    std::uint8_t private_marker = 0;  // '<', '=', '>' or '?' before the parameters
    std::array<SequenceParam, kMaxParams> params{};
    std::size_t param_count = 0;
    std::uint8_t intermediate = 0;  // the first intermediate byte, if any
    std::uint8_t final_byte = 0;
    // Within the grammar's byte ranges but not a sequence a key could send:
    // too many parameters or parts, a number too large, a parameter byte
    // after an intermediate.
    bool malformed = false;

    std::uint32_t param(std::size_t i, std::size_t part = 0) const {
        return i < param_count ? params[i].parts[part] : 0;
    }
};

enum class ScanStatus {
    complete,    // the sequence ends after `length` bytes
    incomplete,  // every byte so far fits; more are needed
    broken,      // the sequence stops before a byte that cannot belong to it
    overlong,    // `max_length` bytes and no final byte yet
};

struct SequenceScan {
    ScanStatus status = ScanStatus::incomplete;
    std::size_t length = 0;  // bytes of `bytes` that belong to the sequence
    ControlSequence sequence;
};

// `bytes` starts at the byte after ESC, '[' or 'O' (anything else is
// broken at once). Counts at most `max_length` bytes.
//
// Departures from the bare grammar, each for a form that keys send:
// - rxvt's suffix finals (key_suffix.h) end the sequence, '$' too, which
//   is an intermediate byte;
// - "ESC [ [" takes exactly one more byte, the Linux console's key letter;
// - "ESC [ M" takes three more bytes, a mouse report from a terminal that
//   was left in mouse mode, unless `mouse_reports` is false (st sends
//   "ESC [ M" alone for a key);
// - SS3 takes parameter digits (the modifier of older xterms) and then
//   any one printable byte as its final.
SequenceScan scan_control_sequence(std::span<const std::uint8_t> bytes,
                                   std::size_t max_length, bool mouse_reports = true);

}  // namespace halvm
