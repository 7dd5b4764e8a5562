/*
 * Splits the bytes after ESC into a ControlSequence and finds where it ends. The first byte picks
 * the CSI or SS3 scanner; each walks the bytes from index 1, hands digits, ':' and ';' to a
 * ParamReader that writes straight into the result, and leaves through ends(). Nothing is kept
 * between calls, so after incomplete the caller passes the whole sequence again with more bytes.
 * Bad parameters only set malformed and scanning goes on, so the full length is still found.
 */
#include "console/terminal/csi_parser.h"

#include "console/terminal/key_suffix.h"

namespace halvm {

namespace {

constexpr bool is_parameter_byte(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
constexpr bool is_intermediate_byte(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
constexpr bool is_final_byte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
constexpr bool is_number_byte(std::uint8_t b) { return (b >= '0' && b <= '9') || b == ':' || b == ';'; }

// Collects the parameters as their bytes come: digits, ':' and ';'.
class ParamReader {
public:
    explicit ParamReader(ControlSequence& sequence) : s_(sequence) {}

    void take(std::uint8_t b) {
        // Any first byte opens a parameter: "CSI A" has none, "CSI ; A" has two, both 0.
        if (s_.param_count == 0) s_.param_count = 1;
        if (b == ';') {
            // At the limit the count stays put, so the index below stays in range; later digits
            // spoil the last parameter, which malformed already disowns.
            if (s_.param_count == ControlSequence::kMaxParams)
                s_.malformed = true;
            else
                ++s_.param_count;
            part_ = 0;
            return;
        }
        if (b == ':') {
            if (part_ + 1 == SequenceParam::kMaxParts)
                s_.malformed = true;
            else
                ++part_;
            return;
        }
        std::uint32_t& value = s_.params[s_.param_count - 1].parts[part_];
        // The value was at most 65535, so this gives at most 655359; the clamp below keeps that
        // true for the next digit.
        value = value * 10 + (b - '0');
        if (value > ControlSequence::kMaxNumber) {
            s_.malformed = true;
            value = ControlSequence::kMaxNumber;
        }
    }

private:
    ControlSequence& s_;
    std::size_t part_ = 0;
};

SequenceScan ends(SequenceScan scan, ScanStatus status, std::size_t length) {
    scan.status = status;
    scan.length = length;
    return scan;
}

// "ESC [ M" and three bytes, each 32 plus a number.
SequenceScan scan_mouse_report(std::span<const std::uint8_t> bytes, SequenceScan scan) {
    constexpr std::size_t kLength = 5;  // '[', 'M' and three bytes
    for (std::size_t i = 2; i < kLength; ++i) {
        if (i >= bytes.size()) return ends(scan, ScanStatus::incomplete, bytes.size());
        // The length stops short of the control byte, so an ESC here can start the next key.
        if (bytes[i] < 0x20) return ends(scan, ScanStatus::broken, i);
    }
    return ends(scan, ScanStatus::complete, kLength);
}

// The Linux console's F1 to F5: "ESC [ [ A" to "ESC [ [ E", one final
// byte after a second bracket.
SequenceScan scan_bracketed(std::span<const std::uint8_t> bytes, SequenceScan scan) {
    scan.sequence.intro = SequenceIntro::csi_bracket;
    if (bytes.size() < 3) return ends(scan, ScanStatus::incomplete, bytes.size());
    if (!is_final_byte(bytes[2])) return ends(scan, ScanStatus::broken, 2);
    scan.sequence.final_byte = bytes[2];
    return ends(scan, ScanStatus::complete, 3);
}

// A parameter byte `b` at `index`: a private marker may only open the
// parameters, and none may follow an intermediate byte.
void take_parameter_byte(ControlSequence& s, ParamReader& params, std::uint8_t b, std::size_t index) {
    // Tested first, so that digits after an intermediate never reach the parameters.
    if (s.intermediate != 0)
        s.malformed = true;
    else if (is_number_byte(b))
        params.take(b);
    else if (index == 1)
        s.private_marker = b;
    else
        s.malformed = true;
}

SequenceScan scan_csi(std::span<const std::uint8_t> bytes, std::size_t max_length,
                      bool mouse_reports) {
    SequenceScan scan;
    ControlSequence& s = scan.sequence;
    s.intro = SequenceIntro::csi;
    // Must come before the loop: '[' is itself in the final byte range and would end the sequence
    // there.
    if (bytes.size() > 1 && bytes[1] == '[') return scan_bracketed(bytes, scan);

    ParamReader params(s);
    std::size_t i = 1;
    for (; i < bytes.size() && i < max_length; ++i) {
        const std::uint8_t b = bytes[i];
        if (is_parameter_byte(b)) {
            take_parameter_byte(s, params, b, i);
        } else if (is_intermediate_byte(b)) {
            // rxvt's Shift suffix: nothing follows it.
            if (find_suffix_final(b) != nullptr) {
                s.final_byte = b;
                return ends(scan, ScanStatus::complete, i + 1);
            }
            // One is enough to tell that the sequence had any.
            if (s.intermediate == 0) s.intermediate = b;
        } else if (is_final_byte(b)) {
            s.final_byte = b;
            // i == 1 means no parameters came before; "CSI 1 M" ends at its 'M'.
            if (b == 'M' && i == 1 && mouse_reports) return scan_mouse_report(bytes, scan);
            return ends(scan, ScanStatus::complete, i + 1);
        } else {
            return ends(scan, ScanStatus::broken, i);
        }
    }
    // Overlong wins when both limits meet: with max_length 31, 31 bytes without a final are
    // overlong, so the caller stops waiting.
    return ends(scan, i >= max_length ? ScanStatus::overlong : ScanStatus::incomplete, i);
}

SequenceScan scan_ss3(std::span<const std::uint8_t> bytes, std::size_t max_length) {
    SequenceScan scan;
    ControlSequence& s = scan.sequence;
    s.intro = SequenceIntro::ss3;

    ParamReader params(s);
    std::size_t i = 1;
    for (; i < bytes.size() && i < max_length; ++i) {
        const std::uint8_t b = bytes[i];
        // Digits are printable too, so they are tested before the final: "O2P" gives parameter 2,
        // final 'P', length 3.
        if (is_number_byte(b)) {
            params.take(b);
            continue;
        }
        if (b < 0x20 || b > 0x7E) return ends(scan, ScanStatus::broken, i);
        s.final_byte = b;
        return ends(scan, ScanStatus::complete, i + 1);
    }
    return ends(scan, i >= max_length ? ScanStatus::overlong : ScanStatus::incomplete, i);
}

}  // namespace

SequenceScan scan_control_sequence(std::span<const std::uint8_t> bytes,
                                   std::size_t max_length, bool mouse_reports) {
    if (!bytes.empty() && bytes[0] == '[') return scan_csi(bytes, max_length, mouse_reports);
    if (!bytes.empty() && bytes[0] == 'O') return scan_ss3(bytes, max_length);
    return ends({}, ScanStatus::broken, 0);
}

}  // namespace halvm
