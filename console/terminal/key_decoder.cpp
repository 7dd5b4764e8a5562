#include "console/terminal/key_decoder.h"

#include <optional>

#include "console/terminal/csi_parser.h"
#include "console/key_charset.h"
#include "console/terminal/key_suffix.h"
#include "console/terminal/key_forms.h"

namespace halvm {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr KeyPress kNoKey = KeyPress::none();

Decoded dropped(std::size_t consumed) { return {DecodeStatus::dropped, {}, consumed}; }
Decoded need_more() { return {}; }

// The modifier parameter N at `index` as bits (N-1). False when it is out
// of range or reports a key release (kitty's event type 3): no key then.
bool modifier_bits(const ControlSequence& s, std::size_t index, std::uint8_t& bits) {
    std::uint32_t n = s.param(index);
    if (n == 0) n = 1;
    if (n > 256) return false;
    if (s.param(index, 1) == 3) return false;
    // Bits above Meta are lock states and modifiers the PC does not have.
    bits = static_cast<std::uint8_t>((n - 1) & 0x0F);
    return true;
}

KeyPress row_press(const SequenceRow* row, std::uint8_t bits) {
    return row != nullptr ? KeyPress::pc(row->key, row->implied | bits) : kNoKey;
}

// "CSI n ~" and rxvt's "CSI n $", "CSI n ^", "CSI n @".
KeyPress numbered_form_press(const ControlSequence& s, const SuffixFinal& suffix, std::uint8_t bits) {
    std::uint8_t modifiers = 0;
    if (s.final_byte == '~' && s.param(0) == 27 && s.param_count == 3) {
        // xterm's modifyOtherKeys: CSI 27;N;code~.
        if (!modifier_bits(s, 1, modifiers)) return kNoKey;
        return KeyPress::character(s.param(2), 0, modifiers | bits);
    }
    const std::size_t most_params = s.final_byte == '~' ? 2 : 1;
    if (s.param_count == 0 || s.param_count > most_params) return kNoKey;
    if (s.param_count == 2 && !modifier_bits(s, 1, modifiers)) return kNoKey;
    return row_press(find_numbered_form(s.param(0)), suffix.modifiers | modifiers | bits);
}

// Forms told apart by their final byte: none, "1;N" or, as older xterms
// send it, the modifier alone ("CSI 2 A", "SS3 2 P").
KeyPress lettered_form_press(const ControlSequence& s, std::uint8_t bits, TerminalFamily terminal) {
    std::uint8_t modifiers = 0;
    if (s.param_count > 2) return kNoKey;
    // "CSI 1;N R" is Shift/Ctrl/Alt+F3; "CSI row;col R" is no key.
    if (s.param_count == 2 && s.param(0) > 1) return kNoKey;
    if (s.param_count > 0 && !modifier_bits(s, s.param_count - 1, modifiers)) return kNoKey;
    return row_press(find_lettered_form(s.intro, s.final_byte, terminal), modifiers | bits);
}

// CSI code;N u: a character key with its modifiers, or one of kitty's
// functional keys.
KeyPress code_point_press(const ControlSequence& s, std::uint8_t bits) {
    std::uint8_t modifiers = 0;
    if (s.param_count == 0 || s.param_count > 3) return kNoKey;
    if (!modifier_bits(s, 1, modifiers)) return kNoKey;
    if (const FunctionalKeyRow* row = find_functional_key(s.param(0)))
        return KeyPress::pc(row->key, row->implied | modifiers | bits);
    return KeyPress::character(s.param(0), s.param(0, 1), modifiers | bits);
}

// `bits` are modifiers from outside the sequence: Alt, when ESC came first.
KeyPress sequence_press(const ControlSequence& s, std::uint8_t bits, TerminalFamily terminal) {
    // Private markers and intermediates are replies and commands, not keys.
    if (s.malformed || s.private_marker != 0 || s.intermediate != 0) return kNoKey;
    if (s.intro == SequenceIntro::csi_bracket)
        return row_press(find_lettered_form(s.intro, s.final_byte, terminal), bits);
    if (s.intro != SequenceIntro::csi) return lettered_form_press(s, bits, terminal);
    if (const SequenceRow* row = find_editing_form(s.final_byte, s.param_count, s.param(0), terminal))
        return row_press(row, bits);
    if (s.final_byte == 'u') return code_point_press(s, bits);
    if (const SuffixFinal* suffix = find_suffix_final(s.final_byte))
        return numbered_form_press(s, *suffix, bits);
    return lettered_form_press(s, bits, terminal);
}

// Alt and the byte after ESC.
KeyPress alt_byte(std::uint8_t byte) { return KeyPress::character(byte, 0, modifier::alt); }

// `bytes` holds `prefix` ESC bytes, then '[' or 'O'.
Decoded decode_sequence(std::span<const std::uint8_t> bytes, std::size_t prefix,
                        bool at_end, std::uint8_t bits, TerminalFamily terminal) {
    const std::span<const std::uint8_t> body = bytes.subspan(prefix);
    // Where "CSI M" alone is a key (st's Ctrl+Delete), it starts no mouse
    // report: halvm never asks for those.
    const bool mouse_reports = find_editing_form('M', 0, 0, terminal) == nullptr;
    const SequenceScan scan = scan_control_sequence(body, kMaxKeyBytes - prefix, mouse_reports);
    // ESC O with no final byte after it, at the end or before a byte that
    // cannot be one, is Alt+O typed alone. Anything longer that has not
    // ended, ESC [ alone included, is a sequence whose rest is on its way.
    const bool alt_o = prefix == 1 && body[0] == 'O' &&
                       (scan.status == ScanStatus::broken ? scan.length == 1 : body.size() == 1);
    switch (scan.status) {
    case ScanStatus::complete:
        return decided<Decoded>(sequence_press(scan.sequence, bits, terminal), prefix + scan.length);
    case ScanStatus::broken:
        if (alt_o) return decided<Decoded>(alt_byte('O'), 2u);
        return dropped(prefix + scan.length);
    case ScanStatus::overlong: {
        Decoded d = dropped(prefix + scan.length);
        d.runs_on = true;
        return d;
    }
    case ScanStatus::incomplete:
        break;
    }
    if (at_end && alt_o) return decided<Decoded>(alt_byte('O'), 2u);
    return need_more();
}

Decoded decode_escape(std::span<const std::uint8_t> bytes, bool at_end,
                      const DecoderOptions& options) {
    if (bytes.size() == 1) return at_end ? decided<Decoded>(KeyPress::typed(kEsc), 1u) : need_more();
    const std::uint8_t next = bytes[1];
    if (next == '[' || next == 'O') return decode_sequence(bytes, 1, at_end, 0, options.terminal);
    if (next == kEsc) {
        // Alt with a key that sends a sequence (rxvt's way), or Alt+Esc.
        if (bytes.size() == 2) return at_end ? dropped(2) : need_more();
        if (bytes[2] == '[' || bytes[2] == 'O')
            return decode_sequence(bytes, 2, at_end, modifier::alt, options.terminal);
        return dropped(2);
    }
    // The Linux console's keymap sends ESC TAB for Shift+Tab (the linux
    // entry's kcbt); elsewhere ESC TAB is Alt+Tab, which has no code.
    if (next == '\t' && options.terminal == TerminalFamily::linux_console)
        return decided<Decoded>(KeyPress::pc(PcKey::tab, modifier::shift), 2u);
    if (next >= 0x80 && options.utf8) {
        // Alt with a character of more than one byte has no PC code.
        const Utf8Char c = scan_utf8(bytes.subspan(1));
        if (c.status == Utf8Status::incomplete) return need_more();
        return dropped(1 + (c.status == Utf8Status::complete ? c.length : 1));
    }
    return decided<Decoded>(alt_byte(next), 2u);
}

// The built-in forms.
Decoded decode_forms(std::span<const std::uint8_t> bytes, bool at_end, const DecoderOptions& options) {
    const std::uint8_t first = bytes[0];
    if (first == kEsc) return decode_escape(bytes, at_end, options);
    if (first == 0) return decided<Decoded>(KeyPress::character(0, 0, 0), 1u);  // NUL is Ctrl+2
    if (first < 0x80 || !options.utf8) return decided<Decoded>(KeyPress::typed(first), 1u);

    const Utf8Char c = scan_utf8(bytes);
    if (c.status == Utf8Status::complete)
        return decided<Decoded>(KeyPress::typed(cp437_byte(c.code).value_or('?')), c.length);
    if (c.status == Utf8Status::incomplete) return need_more();
    // A byte that starts no character is a key of its own.
    return decided<Decoded>(KeyPress::typed(first), 1u);
}

}  // namespace

static_assert(kMaxKeyStringBytes < kMaxKeyBytes, "a key string with the ESC for Alt is one key's bytes");

Decoded decode_key(std::span<const std::uint8_t> bytes, bool at_end,
                   const DecoderOptions& options) {
    if (bytes.empty()) return dropped(0);
    if (options.strings == nullptr || bytes[0] != kEsc) return decode_forms(bytes, at_end, options);
    // Every string kept begins with ESC, and none with ESC ESC.
    const std::size_t alt = bytes.size() > 1 && bytes[1] == kEsc ? 1 : 0;
    const KeyStrings::Match m = options.strings->match(bytes.subspan(alt));
    if (m.longer && !at_end) return need_more();
    Decoded d;
    if (m.longest != nullptr) {
        const std::uint8_t bits = m.longest->bits | (alt != 0 ? modifier::alt : 0);
        d = decided<Decoded>(KeyPress::pc(m.longest->key, bits), alt + m.longest->length);
        // A key the PC has no code for leaves the string's bytes to a
        // built-in form that reads them, alone, as a key: both keys send
        // them (nsterm's Option+Left and Option+B are ESC b), and only one
        // can be read.
        if (d.status == DecodeStatus::dropped) {
            const Decoded f = decode_forms(bytes.first(d.consumed), true, options);
            if (f.status == DecodeStatus::key && f.consumed == d.consumed) d = f;
        }
    } else {
        d = decode_forms(bytes, at_end, options);
    }
    // The start of a longer string, read as a shorter key and more keys
    // after it: kept for its rest.
    if (m.longer && d.status != DecodeStatus::need_more && d.consumed < bytes.size()) return need_more();
    return d;
}

TailByte overlong_tail_byte(std::uint8_t byte) {
    if (find_suffix_final(byte) != nullptr) return TailByte::last;  // '$' is one
    if (byte >= 0x20 && byte <= 0x3F) return TailByte::inside;
    if (byte >= 0x40 && byte <= 0x7E) return TailByte::last;
    return TailByte::outside;
}

}  // namespace halvm
