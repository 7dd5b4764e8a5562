// The key decoder, one table per terminal family: each sequence, the key
// text it gives (written as halvm-keys prints it) or "dropped", and what is
// left unread after it; and each sequence cut after every one of its bytes,
// as a slow link delivers it: kept whole until the rest comes ("kept").

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/posix/terminfo_files.h"
#include "console/terminal/key_decoder.h"
#include "console/terminal/key_forms.h"
#include "console/terminal/key_modes.h"
#include "console/terminal/key_suffix.h"
#include "console/pc_keys.h"
#include "console/terminal/terminal_family.h"

namespace halvm {
namespace {

using namespace std::literals;

struct KeyCase {
    std::string_view bytes;   // as the terminal sends them
    std::string_view expect;  // "0 59", "97", or "dropped"
};

// A case whose input goes on past the key.
struct TailCase {
    std::string_view bytes;
    std::string_view expect;
    std::string_view left;    // what must still be unread
};

std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string printable(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == 0x1B) {
            out += "ESC ";
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out += "0123456789abcdef"[c >> 4];
            out += "0123456789abcdef"[c & 15];
            out += ' ';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string describe(const Decoded& d) {
    if (d.status == DecodeStatus::need_more) return "kept";
    if (d.status == DecodeStatus::dropped) return d.key.empty() ? "dropped" : "dropped with a text";
    std::string out;
    for (std::size_t i = 0; i < d.key.size(); ++i) {
        if (i > 0) out += ' ';
        out += std::to_string(d.key[i]);
    }
    return out;
}

// As the keyboard asks: after each byte, and with at_end once no byte is
// left. "kept" then: the bytes wait for the rest of their key.
Decoded feed(std::string_view input, const DecoderOptions& options) {
    for (std::size_t n = 1;; ++n) {
        const bool at_end = n == input.size();
        const Decoded d = decode_key(bytes_of(input.substr(0, n)), at_end, options);
        if (d.status != DecodeStatus::need_more || at_end) return d;
    }
}

Decoded feed(std::string_view input, bool utf8) { return feed(input, DecoderOptions{utf8}); }

void expect_decodes(std::string_view input, std::string_view expect, std::string_view left,
                    const DecoderOptions& options) {
    SCOPED_TRACE("input: " + printable(input));
    const Decoded fed = feed(input, options);
    EXPECT_EQ(describe(fed), expect);
    ASSERT_LE(fed.consumed, input.size());
    EXPECT_EQ(printable(input.substr(fed.consumed)), printable(left)) << "left unread";
    // Handed everything at once, the decoder must come to the same key.
    const Decoded whole = decode_key(bytes_of(input), true, options);
    EXPECT_EQ(describe(whole), describe(fed));
    EXPECT_EQ(whole.consumed, fed.consumed);
}

// The three forms that are keys by themselves when nothing follows yet;
// every other start of a key is kept until its rest comes.
std::string_view cut_expectation(std::string_view head) {
    if (head == "\033") return "27";         // Esc
    if (head == "\033O") return "0 24";      // Alt+O
    if (head == "\033\033") return "dropped";  // Alt+Esc
    return "kept";
}

// The key cut after each of its bytes, with nothing more there yet.
void expect_cut_at_every_byte(std::string_view bytes, const DecoderOptions& options) {
    for (std::size_t n = 1; n < bytes.size(); ++n) {
        const std::string_view head = bytes.substr(0, n);
        SCOPED_TRACE("cut after: " + printable(head));
        const Decoded d = decode_key(bytes_of(head), true, options);
        EXPECT_EQ(describe(d), cut_expectation(head));
        if (d.status != DecodeStatus::need_more) {
            EXPECT_EQ(d.consumed, n);
        }
    }
}

// A complete sequence alone, then followed at once by other keys: the
// other keys stay unread. Cut anywhere, it is kept whole.
void expect_table(std::span<const KeyCase> cases, const DecoderOptions& options = {}) {
    for (const KeyCase& c : cases) {
        expect_decodes(c.bytes, c.expect, "", options);
        expect_cut_at_every_byte(c.bytes, options);
        for (std::string_view next : {"a"sv, "\033[B"sv, "\033"sv}) {
            const std::string input = std::string(c.bytes) + std::string(next);
            expect_decodes(input, c.expect, next, options);
        }
    }
}

void expect_tail_table(std::span<const TailCase> cases, bool utf8 = false) {
    for (const TailCase& c : cases) expect_decodes(c.bytes, c.expect, c.left, DecoderOptions{utf8});
}

DecoderOptions from(TerminalFamily terminal) { return DecoderOptions{.utf8 = true, .terminal = terminal}; }

// Every row of the PC table that xterm (and the terminals that copy it)
// can send.
TEST(KeyDecoderXterm, EveryPcCodeItCanSend) {
    const KeyCase cases[] = {
        {"\0"sv,             "0 3"},    // Ctrl+2 types NUL
        {"\033[Z",           "0 15"},   // Shift+Tab
        {"\033q", "0 16"}, {"\033w", "0 17"}, {"\033e", "0 18"}, {"\033r", "0 19"},
        {"\033t", "0 20"}, {"\033y", "0 21"}, {"\033u", "0 22"}, {"\033i", "0 23"},
        {"\033o", "0 24"}, {"\033p", "0 25"},
        {"\033a", "0 30"}, {"\033s", "0 31"}, {"\033d", "0 32"}, {"\033f", "0 33"},
        {"\033g", "0 34"}, {"\033h", "0 35"}, {"\033j", "0 36"}, {"\033k", "0 37"},
        {"\033l", "0 38"},
        {"\033z", "0 44"}, {"\033x", "0 45"}, {"\033c", "0 46"}, {"\033v", "0 47"},
        {"\033b", "0 48"}, {"\033n", "0 49"}, {"\033m", "0 50"},
        // F1 to F10, alone and with Shift, Ctrl, Alt.
        {"\033OP",           "0 59"},   {"\033[1;2P",        "0 84"},
        {"\033OQ",           "0 60"},   {"\033[1;2Q",        "0 85"},
        {"\033OR",           "0 61"},   {"\033[1;2R",        "0 86"},
        {"\033OS",           "0 62"},   {"\033[1;2S",        "0 87"},
        {"\033[15~",         "0 63"},   {"\033[15;2~",       "0 88"},
        {"\033[17~",         "0 64"},   {"\033[17;2~",       "0 89"},
        {"\033[18~",         "0 65"},   {"\033[18;2~",       "0 90"},
        {"\033[19~",         "0 66"},   {"\033[19;2~",       "0 91"},
        {"\033[20~",         "0 67"},   {"\033[20;2~",       "0 92"},
        {"\033[21~",         "0 68"},   {"\033[21;2~",       "0 93"},
        {"\033[1;5P",        "0 94"},   {"\033[1;3P",        "0 104"},
        {"\033[1;5Q",        "0 95"},   {"\033[1;3Q",        "0 105"},
        {"\033[1;5R",        "0 96"},   {"\033[1;3R",        "0 106"},
        {"\033[1;5S",        "0 97"},   {"\033[1;3S",        "0 107"},
        {"\033[15;5~",       "0 98"},   {"\033[15;3~",       "0 108"},
        {"\033[17;5~",       "0 99"},   {"\033[17;3~",       "0 109"},
        {"\033[18;5~",       "0 100"},  {"\033[18;3~",       "0 110"},
        {"\033[19;5~",       "0 101"},  {"\033[19;3~",       "0 111"},
        {"\033[20;5~",       "0 102"},  {"\033[20;3~",       "0 112"},
        {"\033[21;5~",       "0 103"},  {"\033[21;3~",       "0 113"},
        // The cursor and edit keys.
        {"\033[H",           "0 71"},
        {"\033[A",           "0 72"},
        {"\033[5~",          "0 73"},
        {"\033[D",           "0 75"},
        {"\033[C",           "0 77"},
        {"\033[F",           "0 79"},
        {"\033[B",           "0 80"},
        {"\033[6~",          "0 81"},
        {"\033[2~",          "0 82"},
        {"\033[3~",          "0 83"},
        {"\033[1;5D",        "0 115"},  // Ctrl+Left
        {"\033[1;5C",        "0 116"},  // Ctrl+Right
        {"\033[1;5F",        "0 117"},  // Ctrl+End
        {"\033[6;5~",        "0 118"},  // Ctrl+PgDn
        {"\033[1;5H",        "0 119"},  // Ctrl+Home
        {"\033[5;5~",        "0 132"},  // Ctrl+PgUp
        {"\0331", "0 120"}, {"\0332", "0 121"}, {"\0333", "0 122"}, {"\0334", "0 123"},
        {"\0335", "0 124"}, {"\0336", "0 125"}, {"\0337", "0 126"}, {"\0338", "0 127"},
        {"\0339", "0 128"}, {"\0330", "0 129"}, {"\033-", "0 130"}, {"\033=", "0 131"},
        // F11 and F12, alone and with Shift, Ctrl, Alt.
        {"\033[23~",         "0 133"},  {"\033[24~",         "0 134"},
        {"\033[23;2~",       "0 135"},  {"\033[24;2~",       "0 136"},
        {"\033[23;5~",       "0 137"},  {"\033[24;5~",       "0 138"},
        {"\033[23;3~",       "0 139"},  {"\033[24;3~",       "0 140"},
    };
    expect_table(cases);
}

TEST(KeyDecoderXterm, ModifiersFollowThePcRules) {
    const KeyCase cases[] = {
        // Shift with a cursor or edit key is the key alone.
        {"\033[1;2A",        "0 72"},
        {"\033[1;2H",        "0 71"},
        {"\033[2;2~",        "0 82"},
        {"\033[6;2~",        "0 81"},
        // Alt over Ctrl, Ctrl over Shift; Meta counts as Alt.
        {"\033[1;6D",        "0 115"},  // Ctrl+Shift+Left
        {"\033[1;7P",        "0 104"},  // Ctrl+Alt+F1
        {"\033[15;4~",       "0 108"},  // Shift+Alt+F5
        {"\033[24;8~",       "0 140"},  // Ctrl+Shift+Alt+F12
        {"\033[1;9P",        "0 104"},  // Meta+F1
        {"\033[1;6P",        "0 94"},   // Ctrl+Shift+F1
        // Modified keys the PC has no code for.
        {"\033[1;5A",        "dropped"},  // Ctrl+Up
        {"\033[1;5B",        "dropped"},  // Ctrl+Down
        {"\033[2;5~",        "dropped"},  // Ctrl+Ins
        {"\033[3;5~",        "dropped"},  // Ctrl+Del
        {"\033[1;3A",        "dropped"},  // Alt+Up
        {"\033[1;3D",        "dropped"},  // Alt+Left
        {"\033[1;3H",        "dropped"},  // Alt+Home
        {"\033[5;3~",        "dropped"},  // Alt+PgUp
        {"\033[3;3~",        "dropped"},  // Alt+Del
        {"\033[1;7A",        "dropped"},  // Ctrl+Alt+Up: Alt wins, and has none
        {"\033[1;5Z",        "dropped"},  // Ctrl+Shift+Tab is Ctrl+Tab
        {"\033[E",           "dropped"},  // keypad centre
        {"\033OE",           "dropped"},
        {"\033[1;5E",        "dropped"},  // Ctrl+keypad centre
        // Alt with a character comes as ESC and the character.
        {"\033A",            "0 30"},     // Alt+Shift+A: either case
        {"\033Q",            "0 16"},
        {"\033\001",         "0 30"},     // Ctrl+Alt+A: Alt wins
        {"\033\032",         "0 44"},     // Ctrl+Alt+Z
        {"\033 ",            "32"},       // Alt+Space types the space, as on the PC
        {"\033\t",           "dropped"},  // Alt+Tab
        {"\033\r",           "dropped"},  // Alt+Enter
        {"\033\n",           "dropped"},  // Ctrl+Alt+Enter
        {"\033\177",         "dropped"},  // Alt+Backspace
        {"\033\b",           "dropped"},  // Alt+Backspace where it sends ^H
        {"\033\0"sv,         "dropped"},  // Ctrl+Alt+2 or Ctrl+Alt+Space
        {"\033]",            "dropped"},
        {"\033;",            "dropped"},
        {"\033'",            "dropped"},
        {"\033`",            "dropped"},
        {"\033\\",           "dropped"},
        {"\033,",            "dropped"},
        {"\033.",            "dropped"},
        {"\033/",            "dropped"},
        {"\033!",            "dropped"},  // Alt+Shift+1: the symbol depends on the layout
        // Control characters are character keys.
        {"\003",             "3"},        // Ctrl+C
        {"\023",             "19"},       // Ctrl+S
        {"\021",             "17"},       // Ctrl+Q
        {"\032",             "26"},       // Ctrl+Z
        {"\034",             "28"},       // Ctrl+backslash
        {"\r",               "13"},
        {"\t",               "9"},
        {"\177",             "127"},
    };
    expect_table(cases);
}

TEST(KeyDecoderXterm, KeypadAndOlderModifierForms) {
    const KeyCase cases[] = {
        // Application keypad.
        {"\033Op",           "48"},
        {"\033Oy",           "57"},
        {"\033Ou",           "53"},
        {"\033Oj",           "42"},
        {"\033Ok",           "43"},
        {"\033Ol",           "44"},
        {"\033Om",           "45"},
        {"\033On",           "46"},
        {"\033Oo",           "47"},
        {"\033OX",           "61"},
        {"\033OM",           "13"},
        {"\033O5j",          "dropped"},  // Ctrl+keypad *
        {"\033O3k",          "dropped"},  // Alt+keypad +
        {"\033O1;5o",        "dropped"},  // Ctrl+keypad /
        {"\033O2j",          "42"},       // Shift+keypad *
        // Application cursor keys.
        {"\033OA",           "0 72"},
        {"\033OB",           "0 80"},
        {"\033OC",           "0 77"},
        {"\033OD",           "0 75"},
        {"\033OH",           "0 71"},
        {"\033OF",           "0 79"},
        // The modifier as the only parameter, as older xterms and
        // Konsole sent it.
        {"\033O2P",          "0 84"},
        {"\033O5R",          "0 96"},
        {"\033O1;3S",        "0 107"},
        {"\033[5D",          "0 115"},
        {"\033[2R",          "0 86"},
        {"\033[1;1R",        "0 61"},
        // "CSI 1;N R" is F3; any other "CSI r;c R" is a cursor report.
        {"\033[12;40R",      "dropped"},
        {"\033[1;300R",      "dropped"},  // no such modifier
    };
    expect_table(cases);
}

// kitty, foot, WezTerm, iTerm2 and xterm's modifyOtherKeys report
// character keys with their modifiers as numbers.
TEST(KeyDecoderXterm, CharacterKeysReportedAsNumbers) {
    const KeyCase cases[] = {
        {"\033[97u",             "97"},
        {"\033[97;1u",           "97"},
        {"\033[97;2u",           "65"},       // Shift+a
        {"\033[97:65;2u",        "65"},       // with the shifted key given
        {"\033[49:33;2u",        "33"},       // Shift+1 typing '!'
        {"\033[49;2u",           "dropped"},  // Shift+1 with no shifted key: unknown
        {"\033[97;5u",           "1"},        // Ctrl+a
        {"\033[99;6u",           "3"},        // Ctrl+Shift+c
        {"\033[97;3u",           "0 30"},     // Alt+a
        {"\033[97;7u",           "0 30"},     // Ctrl+Alt+a
        {"\033[48;3u",           "0 129"},    // Alt+0
        {"\033[61;3u",           "0 131"},    // Alt+=
        {"\033[44;3u",           "dropped"},  // Alt+,
        {"\033[50;5u",           "0 3"},      // Ctrl+2
        {"\033[64;5u",           "0 3"},      // Ctrl+@
        {"\033[54;5u",           "30"},       // Ctrl+6
        {"\033[45;5u",           "31"},       // Ctrl+-
        {"\033[91;5u",           "27"},       // Ctrl+[
        {"\033[92;5u",           "28"},       // Ctrl+backslash
        {"\033[93;5u",           "29"},       // Ctrl+]
        {"\033[32;5u",           "32"},       // Ctrl+Space
        {"\033[49;5u",           "dropped"},  // Ctrl+1
        {"\033[59;5u",           "dropped"},  // Ctrl+;
        {"\033[9u",              "9"},
        {"\033[9;2u",            "0 15"},     // Shift+Tab
        {"\033[9;5u",            "dropped"},  // Ctrl+Tab
        {"\033[9;3u",            "dropped"},  // Alt+Tab
        {"\033[13;2u",           "13"},       // Shift+Enter
        {"\033[13;5u",           "10"},       // Ctrl+Enter
        {"\033[13;3u",           "dropped"},  // Alt+Enter
        {"\033[27u",             "27"},
        {"\033[27;3u",           "dropped"},  // Alt+Esc
        {"\033[127u",            "127"},
        {"\033[127;5u",          "127"},      // Ctrl+Backspace
        {"\033[127;3u",          "dropped"},  // Alt+Backspace
        {"\033[233u",            "130"},      // é in code page 437
        {"\033[8364u",           "63"},       // € is not there: '?'
        {"\033[233;3u",          "dropped"},  // Alt+é
        {"\033[97;5:3u",         "dropped"},  // a key release
        {"\033[97;5:1u",         "1"},        // a key press, said outright
        {"\033[57363u",          "dropped"},  // kitty's Menu key, a private code
        {"\033[57441;2u",        "dropped"},  // a lone Shift
        {"\033[1114112u",        "dropped"},  // beyond Unicode (and too large a number)
        {"\033[55296u",          "dropped"},  // a surrogate
        {"\033[u",               "dropped"},
        {"\033[97;300u",         "dropped"},  // no such modifier
        {"\033[27;5;9~",         "dropped"},  // modifyOtherKeys Ctrl+Tab
        {"\033[27;2;9~",         "0 15"},     // modifyOtherKeys Shift+Tab
        {"\033[27;3;97~",        "0 30"},
        {"\033[27;5;97~",        "1"},
        {"\033[27;5;13~",        "10"},
        {"\033[1;5:3P",          "dropped"},  // release of Ctrl+F1
        {"\033[1;5:2P",          "0 94"},     // repeat of Ctrl+F1
    };
    expect_table(cases);
}

// The VT220 and the Linux console (its default key map).
TEST(KeyDecoderVt220Linux, EveryPcCodeItCanSend) {
    const KeyCase cases[] = {
        {"\0"sv,             "0 3"},
        {"\033[[A",          "0 59"},
        {"\033[[B",          "0 60"},
        {"\033[[C",          "0 61"},
        {"\033[[D",          "0 62"},
        {"\033[[E",          "0 63"},
        {"\033[17~",         "0 64"},
        {"\033[18~",         "0 65"},
        {"\033[19~",         "0 66"},
        {"\033[20~",         "0 67"},
        {"\033[21~",         "0 68"},
        {"\033[23~",         "0 133"},
        {"\033[24~",         "0 134"},
        // Shift+F1 and Shift+F2 send F11 and F12; Shift+F3 to Shift+F10
        // send F13 to F20.
        {"\033[25~",         "0 86"},
        {"\033[26~",         "0 87"},
        {"\033[28~",         "0 88"},
        {"\033[29~",         "0 89"},
        {"\033[31~",         "0 90"},
        {"\033[32~",         "0 91"},
        {"\033[33~",         "0 92"},
        {"\033[34~",         "0 93"},
        {"\033[1~",          "0 71"},
        {"\033[A",           "0 72"},
        {"\033[5~",          "0 73"},
        {"\033[D",           "0 75"},
        {"\033[C",           "0 77"},
        {"\033[4~",          "0 79"},
        {"\033[B",           "0 80"},
        {"\033[6~",          "0 81"},
        {"\033[2~",          "0 82"},
        {"\033[3~",          "0 83"},
        {"\033[G",           "dropped"},  // keypad centre
        // Alt comes as an ESC before the key.
        {"\033a",            "0 30"},
        {"\033m",            "0 50"},
        {"\0339",            "0 128"},
        {"\033=",            "0 131"},
    };
    expect_table(cases);
}

TEST(KeyDecoderVt220Linux, FunctionKeyFormEdges) {
    const TailCase cases[] = {
        {"\033[[",           "kept",     "\033[["},
        {"\033[[\033[A",     "dropped",  "\033[A"},  // cut off, then Up
        {"\033[[F",          "dropped",  ""},        // no such key
        {"\033[[Aa",         "0 59",     "a"},
        {"\033[1[A",         "dropped",  "A"},       // '[' ends a sequence with parameters
    };
    expect_tail_table(cases);
}

// rxvt and urxvt.
TEST(KeyDecoderRxvt, EveryPcCodeItCanSend) {
    const KeyCase cases[] = {
        {"\0"sv,             "0 3"},
        {"\033[Z",           "0 15"},
        {"\033q",            "0 16"},
        {"\033l",            "0 38"},
        {"\033m",            "0 50"},
        {"\033[11~",         "0 59"},
        {"\033[12~",         "0 60"},
        {"\033[13~",         "0 61"},
        {"\033[14~",         "0 62"},
        {"\033[15~",         "0 63"},
        {"\033[17~",         "0 64"},
        {"\033[18~",         "0 65"},
        {"\033[19~",         "0 66"},
        {"\033[20~",         "0 67"},
        {"\033[21~",         "0 68"},
        {"\033[7~",          "0 71"},
        {"\033[A",           "0 72"},
        {"\033[5~",          "0 73"},
        {"\033[D",           "0 75"},
        {"\033[C",           "0 77"},
        {"\033[8~",          "0 79"},
        {"\033[B",           "0 80"},
        {"\033[6~",          "0 81"},
        {"\033[2~",          "0 82"},
        {"\033[3~",          "0 83"},
        // Shift+F3 to Shift+F10 (Shift+F1 and Shift+F2 send F11 and F12).
        {"\033[25~",         "0 86"},
        {"\033[26~",         "0 87"},
        {"\033[28~",         "0 88"},
        {"\033[29~",         "0 89"},
        {"\033[31~",         "0 90"},
        {"\033[32~",         "0 91"},
        {"\033[33~",         "0 92"},
        {"\033[34~",         "0 93"},
        {"\033[11^",         "0 94"},
        {"\033[12^",         "0 95"},
        {"\033[13^",         "0 96"},
        {"\033[14^",         "0 97"},
        {"\033[15^",         "0 98"},
        {"\033[17^",         "0 99"},
        {"\033[18^",         "0 100"},
        {"\033[19^",         "0 101"},
        {"\033[20^",         "0 102"},
        {"\033[21^",         "0 103"},
        // Alt comes as an ESC before the key's own sequence.
        {"\033\033[11~",     "0 104"},
        {"\033\033[12~",     "0 105"},
        {"\033\033[13~",     "0 106"},
        {"\033\033[14~",     "0 107"},
        {"\033\033[15~",     "0 108"},
        {"\033\033[17~",     "0 109"},
        {"\033\033[18~",     "0 110"},
        {"\033\033[19~",     "0 111"},
        {"\033\033[20~",     "0 112"},
        {"\033\033[21~",     "0 113"},
        {"\033Od",           "0 115"},    // Ctrl+Left
        {"\033Oc",           "0 116"},    // Ctrl+Right
        {"\033[8^",          "0 117"},    // Ctrl+End
        {"\033[6^",          "0 118"},    // Ctrl+PgDn
        {"\033[7^",          "0 119"},    // Ctrl+Home
        {"\0331",            "0 120"},
        {"\033-",            "0 130"},
        {"\033[5^",          "0 132"},    // Ctrl+PgUp
        {"\033[23~",         "0 133"},
        {"\033[24~",         "0 134"},
        {"\033[23$",         "0 135"},
        {"\033[24$",         "0 136"},
        {"\033[23^",         "0 137"},
        {"\033[24^",         "0 138"},
        {"\033\033[23~",     "0 139"},
        {"\033\033[24~",     "0 140"},
    };
    expect_table(cases);
}

TEST(KeyDecoderRxvt, SuffixesAndModifiedKeys) {
    const KeyCase cases[] = {
        {"\033[a",           "0 72"},     // Shift+Up is Up
        {"\033[b",           "0 80"},
        {"\033[c",           "0 77"},
        {"\033[d",           "0 75"},
        {"\033[2$",          "0 82"},     // Shift+Ins is Ins
        {"\033[3$",          "0 83"},
        {"\033[5$",          "0 73"},
        {"\033[6$",          "0 81"},
        {"\033[7$",          "0 71"},
        {"\033[8$",          "0 79"},
        {"\033Oa",           "dropped"},  // Ctrl+Up
        {"\033Ob",           "dropped"},  // Ctrl+Down
        {"\033[2^",          "dropped"},  // Ctrl+Ins
        {"\033[3^",          "dropped"},  // Ctrl+Del
        {"\033[25^",         "0 96"},     // Ctrl+Shift+F3: Ctrl wins
        {"\033[34^",         "0 103"},    // Ctrl+Shift+F10
        {"\033[23@",         "0 137"},    // Ctrl+Shift+F11
        {"\033[24@",         "0 138"},
        {"\033[2@",          "dropped"},  // Ctrl+Shift+Ins
        {"\033[7@",          "0 119"},    // Ctrl+Shift+Home
        {"\033\033[25~",     "0 106"},    // Alt+Shift+F3: Alt wins
        {"\033\033[23$",     "0 139"},    // Alt+Shift+F11
        {"\033\033[11^",     "0 104"},    // Ctrl+Alt+F1
        {"\033\033[A",       "dropped"},  // Alt+Up
        {"\033\033[7~",      "dropped"},  // Alt+Home
        {"\033\033OP",       "0 104"},    // Alt+F1 in xterm's form
        {"\033\033[97;5u",   "0 30"},
        {"\033[2;5$",        "dropped"},  // a suffix takes no modifier parameter
        {"\033[$",           "dropped"},
        {"\033[99$",         "dropped"},
    };
    expect_table(cases);
}

// '$' is an intermediate byte to ECMA-48; a parser that waits for a final
// byte after it swallows the next key.
TEST(KeyDecoderRxvt, DollarEndsTheSequence) {
    const TailCase cases[] = {
        {"\033[23$a",        "0 135",    "a"},
        {"\033[2$~",         "0 82",     "~"},
        {"\033[24$\033[A",   "0 136",    "\033[A"},
        {"\033[3$3$",        "0 83",     "3$"},
    };
    expect_tail_table(cases);
}

// st's key table (its config.def.h), with TERM naming st. Out of keypad
// mode st sends editing commands for the edit keys; in keypad mode (its
// smkx) xterm's forms. Where st sends the plain key's form for a modified
// key (Ctrl+Home, Alt+Delete) the key reads as the plain key.
TEST(KeyDecoderSt, EveryFormOfItsKeyTable) {
    const KeyCase cases[] = {
        // Out of keypad mode, as st starts.
        {"\033[4h",          "0 82"},     // Insert
        {"\033[4l",          "0 82"},     // Shift+Insert
        {"\033[L",           "dropped"},  // Ctrl+Insert
        {"\033[P",           "0 83"},     // Delete
        {"\033[2K",          "0 83"},     // Shift+Delete
        {"\033[M",           "dropped"},  // Ctrl+Delete: no mouse report
        {"\033[H",           "0 71"},     // Home, and Ctrl+Home
        {"\033[2J",          "0 71"},     // Shift+Home
        {"\033[4~",          "0 79"},     // End
        {"\033[K",           "0 79"},     // Shift+End
        {"\033[J",           "0 117"},    // Ctrl+End
        // In keypad mode.
        {"\033[2~",          "0 82"},
        {"\033[2;2~",        "0 82"},
        {"\033[2;5~",        "dropped"},
        {"\033[3~",          "0 83"},
        {"\033[3;2~",        "0 83"},
        {"\033[3;5~",        "dropped"},
        {"\033[1~",          "0 71"},     // Home in cursor mode
        {"\033[1;2H",        "0 71"},
        {"\033[1;2F",        "0 79"},
        {"\033[1;5F",        "0 117"},
        {"\033OA",           "0 72"},
        {"\033Op",           "48"},       // keypad 0 with Num Lock off
        // The same in either mode.
        {"\033[5~",          "0 73"},
        {"\033[5;2~",        "0 73"},
        {"\033[5;5~",        "0 132"},
        {"\033[6~",          "0 81"},
        {"\033[6;5~",        "0 118"},
        {"\033[A",           "0 72"},
        {"\033[1;2A",        "0 72"},
        {"\033[1;5A",        "dropped"},
        {"\033[1;3A",        "dropped"},
        {"\033[1;5D",        "0 115"},
        {"\033[1;5C",        "0 116"},
        {"\033[1;5B",        "dropped"},
        {"\033[E",           "dropped"},  // keypad centre
        {"\033OP",           "0 59"},
        {"\033[1;2P",        "0 84"},     // Shift+F1, or F13
        {"\033[1;5P",        "0 94"},     // Ctrl+F1, or F25
        {"\033[1;3P",        "0 104"},
        {"\033[1;6P",        "0 94"},     // Super+F1 is xterm's Ctrl+Shift+F1
        {"\033[1;5R",        "0 96"},
        {"\033[1;3S",        "0 107"},
        {"\033[15~",         "0 63"},
        {"\033[15;2~",       "0 88"},
        {"\033[21;5~",       "0 103"},
        {"\033[24;3~",       "0 140"},
        {"\033[23;5~",       "0 137"},
        {"\033[Z",           "0 15"},
        {"\r",               "13"},
        {"\033\r",           "dropped"},  // Alt+Enter
        {"\177",             "127"},
        {"\033\177",         "dropped"},  // Alt+Backspace
        {"\033a",            "0 30"},
        {"\0339",            "0 128"},
    };
    expect_table(cases, from(TerminalFamily::st));
}

// st's editing forms mean st's keys only where TERM names st: from other
// terminals "CSI P" is F1 and "CSI M" a mouse report, and the rest are no
// keys at all. Nor are other forms read as st's: "CSI 2 P" is no Delete.
TEST(KeyDecoderSt, ItsFormsAreItsOwn) {
    struct FamilyCase {
        TerminalFamily terminal;
        std::string_view bytes;
        std::string_view expect;
        std::string_view left;
    };
    const FamilyCase cases[] = {
        {TerminalFamily::st,     "\033[M !!x",   "dropped",  " !!x"},
        {TerminalFamily::xterm,  "\033[M !!x",   "dropped",  "x"},
        {TerminalFamily::other,  "\033[M !!x",   "dropped",  "x"},
        {TerminalFamily::st,     "\033[P",       "0 83",     ""},
        {TerminalFamily::xterm,  "\033[P",       "0 59",     ""},
        {TerminalFamily::rxvt,   "\033[P",       "0 59",     ""},
        {TerminalFamily::xterm,  "\033[4h",      "dropped",  ""},
        {TerminalFamily::other,  "\033[2K",      "dropped",  ""},
        {TerminalFamily::kitty,  "\033[J",       "dropped",  ""},
        {TerminalFamily::screen, "\033[L",       "dropped",  ""},
        {TerminalFamily::st,     "\033[2P",      "0 84",     ""},   // the older Shift+F1
        {TerminalFamily::st,     "\033[3K",      "dropped",  ""},
        {TerminalFamily::st,     "\033[4;1h",    "dropped",  ""},
        {TerminalFamily::st,     "\033[?4h",     "dropped",  ""},
        {TerminalFamily::st,     "\033\033[P",   "dropped",  ""},   // Alt+Delete
        {TerminalFamily::st,     "\033\033[J",   "dropped",  ""},   // Alt with Ctrl+End: Alt wins
    };
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.terminal));
        expect_decodes(c.bytes, c.expect, c.left, from(c.terminal));
    }
}

// What zutty and mlterm were seen to send (typed with X key events), read
// with the family their TERM names: zutty says xterm-256color and starts
// with modifyOtherKeys at 1; mlterm says mlterm, and with Alt-sends-ESC
// switched on sends Alt+a as ESC a. The Linux console's keymap sends
// ESC TAB for Shift+Tab, which elsewhere is Alt+Tab.
TEST(KeyDecoderSeenInTerminals, ZuttyAndMlterm) {
    struct SeenCase {
        const char* terminal;
        TerminalFamily family;
        std::string_view bytes;
        std::string_view expect;
    };
    const SeenCase cases[] = {
        {"zutty: Alt+a",                                   TerminalFamily::xterm, "\033a",         "0 30"},
        {"zutty: Ctrl+Tab",                                TerminalFamily::xterm, "\033[27;5;9~",  "dropped"},
        {"zutty: Ctrl+Tab after modifyOtherKeys 0",        TerminalFamily::xterm, "\t",            "9"},
        {"mlterm: Alt+a, its default mod_meta_mode",       TerminalFamily::other, "\xc3\xa1",      "160"},
        {"mlterm: Alt+a, Alt-sends-ESC on",                TerminalFamily::other, "\033a",         "0 30"},
        {"mlterm: Ctrl+Tab",                               TerminalFamily::other, "\t",            "9"},
        {"mlterm: Alt+a, modifyOtherKeys 1",               TerminalFamily::other, "\033[97;3u",    "0 30"},
        {"mlterm: Ctrl+Tab, modifyOtherKeys 1",            TerminalFamily::other, "\033[9;5u",     "dropped"},
        {"xterm: Alt+a, its defaults",                     TerminalFamily::xterm, "\xc3\xa1",      "160"},
        {"xterm: Alt+a, Alt-sends-ESC on",                 TerminalFamily::xterm, "\033a",         "0 30"},
        {"Linux console: Shift+Tab (its kcbt)",            TerminalFamily::linux_console, "\033\t", "0 15"},
        {"Linux console: Shift+Tab as xterm sends it",     TerminalFamily::linux_console, "\033[Z", "0 15"},
        {"xterm: Alt+Tab, Alt-sends-ESC on",               TerminalFamily::xterm, "\033\t",        "dropped"},
        {"tmux: Alt+Tab",                                  TerminalFamily::screen, "\033\t",       "dropped"},
    };
    for (const SeenCase& c : cases) {
        SCOPED_TRACE(c.terminal);
        expect_decodes(c.bytes, c.expect, "", from(c.family));
    }
}

// kitty's keyboard protocol: "CSI code;N u" with the private-use numbers of
// its functional keys (kitty's keyboard protocol documentation), which kitty
// sends unasked for keys that have no legacy form (Ctrl+PrtSc) and, once
// asked for unambiguous keys, for the keypad too.
TEST(KeyDecoderKitty, FunctionalKeyNumbers) {
    const KeyCase cases[] = {
        {"\033[57361;5u",        "0 114"},    // Ctrl+PrtSc
        {"\033[57361;6u",        "0 114"},    // Ctrl+Shift+PrtSc
        {"\033[57361u",          "dropped"},  // PrtSc alone
        {"\033[57361;2u",        "dropped"},
        {"\033[57361;3u",        "dropped"},  // Alt+PrtSc is SysRq
        {"\033[57361;5:3u",      "dropped"},  // its release
        {"\033[57376u",          "0 84"},     // F13 is Shift+F1
        {"\033[57385u",          "0 93"},     // F22 is Shift+F10
        {"\033[57386u",          "0 135"},
        {"\033[57387u",          "0 136"},
        {"\033[57388u",          "0 94"},     // F25 is Ctrl+F1
        {"\033[57397u",          "0 103"},
        {"\033[57398u",          "0 137"},    // F35 is Ctrl+F11
        {"\033[57376;3u",        "0 104"},    // Alt wins
        {"\033[57399u",          "48"},       // keypad 0
        {"\033[57408u",          "57"},       // keypad 9
        {"\033[57399;129u",      "48"},       // with Num Lock on
        {"\033[57399;2u",        "48"},
        {"\033[57399;5u",        "dropped"},  // Ctrl+keypad 0
        {"\033[57409u",          "46"},
        {"\033[57410u",          "47"},
        {"\033[57410;5u",        "dropped"},  // Ctrl+keypad slash
        {"\033[57411u",          "42"},
        {"\033[57412u",          "45"},
        {"\033[57413u",          "43"},
        {"\033[57413;3u",        "dropped"},  // Alt+keypad plus
        {"\033[57414u",          "13"},       // keypad Enter
        {"\033[57414;5u",        "10"},
        {"\033[57414;3u",        "dropped"},
        {"\033[57415u",          "61"},
        {"\033[57416u",          "44"},
        {"\033[57417u",          "0 75"},     // keypad Left
        {"\033[57417;5u",        "0 115"},
        {"\033[57418;5u",        "0 116"},
        {"\033[57419u",          "0 72"},
        {"\033[57419;5u",        "dropped"},  // Ctrl+keypad Up
        {"\033[57420u",          "0 80"},
        {"\033[57421u",          "0 73"},
        {"\033[57421;5u",        "0 132"},
        {"\033[57422;5u",        "0 118"},
        {"\033[57423u",          "0 71"},
        {"\033[57423;5u",        "0 119"},
        {"\033[57424;5u",        "0 117"},
        {"\033[57425u",          "0 82"},
        {"\033[57426u",          "0 83"},
        {"\033[57426;3u",        "dropped"},
        {"\033[57427u",          "dropped"},  // keypad centre
        {"\033[57427~",          "dropped"},
        {"\033[57358u",          "dropped"},  // Caps Lock
        {"\033[57360u",          "dropped"},  // Num Lock
        {"\033[57362;5u",        "dropped"},  // Ctrl+Pause is Ctrl+Break
        {"\033[57428u",          "dropped"},  // a media key
        {"\033[57442;5u",        "dropped"},  // a lone Ctrl
        // Keys asked for unambiguous (its flag 1).
        {"\033[27u",             "27"},
        {"\033[97;3u",           "0 30"},
        {"\033[99;5u",           "3"},
        {"\033[9;5u",            "dropped"},  // Ctrl+Tab
        {"\033[13;3u",           "dropped"},
    };
    expect_table(cases, from(TerminalFamily::kitty));
    // The numbers are kitty's own, but no other terminal gives them another
    // meaning.
    expect_table(cases, from(TerminalFamily::other));
}

TEST(KeyDecoderTables, EveryRowIsReachable) {
    for (const FormTable& table : form_tables()) {
        for (const SequenceRow& row : table.rows) {
            std::string bytes = row.intro == SequenceIntro::ss3 ? "\033O" : "\033[";
            if (row.intro == SequenceIntro::csi_bracket) bytes += '[';
            if (row.number != 0) bytes += std::to_string(row.number);
            bytes += static_cast<char>(row.final_byte);
            // A table read only from its senders: as the one family that sends it.
            TerminalFamily sender = TerminalFamily::other;
            if (table.only_from_senders) {
                for (auto f : {TerminalFamily::xterm, TerminalFamily::kitty, TerminalFamily::st, TerminalFamily::rxvt,
                               TerminalFamily::linux_console, TerminalFamily::screen})
                    if (family_senders(f) == row.senders) sender = f;
                ASSERT_NE(sender, TerminalFamily::other) << table.form << ": sent by one family";
            }
            SCOPED_TRACE(std::string(table.form) + ": " + printable(bytes));
            const KeyText want = pc_key_text(row.key, row.implied);
            const Decoded d = decode_key(bytes_of(bytes), true, from(sender));
            EXPECT_EQ(d.consumed, bytes.size());
            EXPECT_EQ(d.key, want);
        }
    }
}

// Each suffix final ends its form at once, and a form too long to hold ends
// at it too.
TEST(KeyDecoderTables, SuffixFinalsEndTheirForms) {
    for (const SuffixFinal& suffix : kSuffixFinals) {
        const std::string form = std::string("\033[5") + static_cast<char>(suffix.byte);
        SCOPED_TRACE(form);
        const Decoded d = decode_key(bytes_of(form + "x"), false);
        EXPECT_EQ(d.consumed, form.size());
        EXPECT_EQ(d.key, KeyText::extended(suffix.modifiers & modifier::ctrl ? 132 : 73));
        EXPECT_EQ(overlong_tail_byte(suffix.byte), TailByte::last);
    }
}

TEST(TerminalFamilyFromTerm, NamesAndTheirFamilies) {
    struct TermCase {
        const char* term;
        TerminalFamily family;
    };
    const TermCase cases[] = {
        {"st-256color",            TerminalFamily::st},
        {"st",                     TerminalFamily::st},
        {"st-meta-256color",       TerminalFamily::st},
        {"stterm-256color",        TerminalFamily::other},
        {"xterm",                  TerminalFamily::xterm},
        {"xterm-256color",         TerminalFamily::xterm},
        {"xterm-kitty",            TerminalFamily::kitty},
        {"xterm-ghostty",          TerminalFamily::kitty},
        {"foot",                   TerminalFamily::kitty},
        {"foot-extra",             TerminalFamily::kitty},
        {"rxvt-unicode-256color",  TerminalFamily::rxvt},
        {"Eterm",                  TerminalFamily::rxvt},
        {"linux",                  TerminalFamily::linux_console},
        {"screen",                 TerminalFamily::screen},
        {"screen.xterm-256color",  TerminalFamily::screen},
        {"tmux-256color",          TerminalFamily::screen},
        {"mlterm",                 TerminalFamily::other},
        {"vt220",                  TerminalFamily::other},
        {"dumb",                   TerminalFamily::other},
        {"",                       TerminalFamily::other},
        {nullptr,                  TerminalFamily::other},
    };
    for (const TermCase& c : cases)
        EXPECT_EQ(terminal_family(c.term), c.family) << (c.term ? c.term : "(unset)");
}

// Which terminal is there, and so which key modes it gets: TERM's family
// first, then the one program that the environment names. Each row is what
// that terminal (or that mix of a terminal and one further out) sets.
TEST(TerminalProgramFromEnvironment, EntriesAndTheModesTheyGet) {
    using P = TerminalProgram;
    constexpr std::string_view kAlt = "\x1b[?1036;1039s\x1b[?1036;1039h";
    constexpr std::string_view kKittyFlags = "\x1b[>1u";
    struct EnvCase {
        std::vector<const char*> env;
        P program;
        std::string_view modes_on;
    };
    const EnvCase cases[] = {
        // each terminal alone, as it was seen to start its child
        {{"TERM=xterm", "XTERM_VERSION=XTerm(379)", "WINDOWID=2097164"},          P::xterm,     kAlt},
        {{"TERM=xterm-256color", "XTERM_VERSION=XTerm(379)"},                     P::xterm,     kAlt},
        {{"TERM=mlterm", "MLTERM=3.9.0", "COLORFGBG=default;default"},            P::mlterm,    kAlt},
        {{"TERM=xterm-256color", "MLTERM=3.9.0"},                                 P::mlterm,    kAlt},  // mlterm -y
        {{"TERM=xterm-256color", "ZUTTY_VERSION=0.14-DEBUG"},                     P::zutty,     ""},
        {{"TERM=xterm-256color", "VTE_VERSION=7006"},                             P::vte,       ""},
        {{"TERM=xterm-256color", "TERM_PROGRAM=terminology"},                     P::terminology, ""},
        {{"TERM=xterm-256color", "KONSOLE_VERSION=221203"},                       P::konsole,   ""},
        {{"TERM=xterm-256color", "TERM_PROGRAM=vscode"},                          P::xterm_js,  ""},
        {{"TERM=xterm-256color", "ALACRITTY_WINDOW_ID=1"},                        P::alacritty, ""},
        {{"TERM=xterm-kitty", "KITTY_WINDOW_ID=1"},                               P::kitty,     kKittyFlags},
        {{"TERM=xterm-kitty"},                                                    P::kitty,     kKittyFlags},
        {{"TERM=foot"},                                                           P::kitty,     kKittyFlags},
        {{"TERM=xterm-256color", "KITTY_WINDOW_ID=1"},                            P::kitty,     kKittyFlags},
        {{"TERM=rxvt-unicode-256color", "COLORTERM=rxvt-xpm", "WINDOWID=2097162"}, P::urxvt,    ""},
        {{"TERM=rxvt-unicode", "COLORTERM=rxvt"},                                 P::urxvt,     ""},
        {{"TERM=rxvt-unicode-256color", "COLORTERM=rxvt-xpm-mono"},               P::urxvt,     ""},
        // TERM alone tells nothing about who is there
        {{"TERM=xterm"},                                                          P::unknown,   ""},
        {{"TERM=mlterm"},                                                         P::unknown,   ""},
        {{"TERM=rxvt-unicode-256color"},                                          P::unknown,   ""},  // ssh from urxvt
        {{"TERM=rxvt-unicode-256color", "COLORTERM=truecolor"},                   P::unknown,   ""},
        {{"TERM=rxvt", "COLORTERM=rxvt-xpm"},                                     P::unknown,   ""},  // rxvt 2.7
        {{"XTERM_VERSION=XTerm(379)"},                                            P::unknown,   ""},
        {{},                                                                      P::unknown,   ""},
        // an entry left by the terminal further out: two programs named
        {{"TERM=xterm-256color", "XTERM_VERSION=XTerm(379)", "ZUTTY_VERSION=0.14"}, P::unknown, ""},
        {{"TERM=xterm", "ZUTTY_VERSION=0.14", "XTERM_VERSION=XTerm(379)"},        P::unknown,   ""},
        {{"TERM=mlterm", "MLTERM=3.9.0", "XTERM_VERSION=XTerm(379)"},             P::unknown,   ""},
        {{"TERM=xterm", "XTERM_VERSION=XTerm(379)", "TERM_PROGRAM=WezTerm"},      P::unknown,   ""},
        {{"TERM=xterm", "XTERM_VERSION=XTerm(379)", "WT_SESSION=1"},              P::unknown,   ""},
        {{"TERM=rxvt-unicode-256color", "COLORTERM=rxvt-xpm", "XTERM_VERSION=XTerm(379)"}, P::unknown, ""},
        // urxvt's entry, which its children keep: it names urxvt only
        // beside urxvt's TERM
        {{"TERM=xterm", "XTERM_VERSION=XTerm(379)", "COLORTERM=rxvt-xpm"},        P::xterm,     kAlt},
        {{"TERM=xterm-256color", "COLORTERM=rxvt-xpm"},                           P::unknown,   ""},
        {{"TERM=xterm-256color", "VTE_VERSION=7006", "COLORTERM=rxvt-xpm"},       P::vte,       ""},
        // a multiplexer between: TERM says so, or its own entry does
        {{"TERM=tmux-256color", "XTERM_VERSION=XTerm(379)", "TMUX=/tmp/t,1,0"},   P::unknown,   ""},
        {{"TERM=screen", "XTERM_VERSION=XTerm(379)"},                             P::unknown,   ""},
        {{"TERM=xterm-256color", "XTERM_VERSION=XTerm(379)", "TMUX=/tmp/t,1,0"},  P::unknown,   ""},
        {{"TERM=xterm", "XTERM_VERSION=XTerm(379)", "STY=1.pts-0"},               P::unknown,   ""},
        // other families, whatever they inherited
        {{"TERM=st-256color", "XTERM_VERSION=XTerm(379)"},                        P::unknown,   ""},
        {{"TERM=rxvt-unicode-256color", "XTERM_VERSION=XTerm(379)"},              P::unknown,   ""},
        {{"TERM=linux", "MLTERM=3.9.0"},                                          P::unknown,   ""},
        // an entry set empty is not set
        {{"TERM=xterm", "XTERM_VERSION=XTerm(379)", "VTE_VERSION="},              P::xterm,     kAlt},
        {{"TERM=xterm", "XTERM_VERSION="},                                        P::unknown,   ""},
        {{"TERM=xterm", "XTERM_VERSIONS=1", "MY_MLTERM=1"},                       P::unknown,   ""},
    };
    for (const EnvCase& c : cases) {
        // The row's entries as the environment's values: TERM's, and the
        // others by name (no row names one twice).
        const char* term = nullptr;
        std::vector<EnvironmentValue> values;
        std::string shown;
        for (const char* e : c.env) {
            shown += std::string(e) + " ";
            const std::string_view entry(e);
            const std::size_t eq = entry.find('=');
            if (entry.substr(0, eq) == "TERM")
                term = e + eq + 1;
            else
                values.push_back({entry.substr(0, eq), e + eq + 1});
        }
        SCOPED_TRACE(shown);
        const TerminalProgram program = terminal_program(term, values);
        EXPECT_EQ(program, c.program);
        const KeyModes modes = key_modes_for(program);
        EXPECT_EQ(modes.on, c.modes_on);
        EXPECT_EQ(modes.off.empty(), modes.on.empty()) << "what is switched is given back";
    }
    EXPECT_EQ(terminal_program(nullptr, {}), TerminalProgram::unknown);
}

// screen and tmux have TERM values of their own but send xterm's forms,
// plus the VT220 Home and End.
TEST(KeyDecoderScreenTmux, TheirKeyForms) {
    const KeyCase cases[] = {
        {"\033[1~",          "0 71"},
        {"\033[4~",          "0 79"},
        {"\033OA",           "0 72"},
        {"\033OP",           "0 59"},
        {"\033[15~",         "0 63"},
        {"\033[23~",         "0 133"},
        {"\033[1;5D",        "0 115"},
        {"\033[1;2P",        "0 84"},
        {"\033[15;5~",       "0 98"},
        {"\033[Z",           "0 15"},
        {"\033a",            "0 30"},
    };
    expect_table(cases);
}

TEST(KeyDecoderEdges, EscapeAloneAndCutOffForms) {
    const TailCase cases[] = {
        {"\033",             "27",       ""},          // nothing follows: the Esc key
        {"\033\033",         "dropped",  ""},          // Alt+Esc
        {"\033\033a",        "dropped",  "a"},
        {"\033\033\033",     "dropped",  "\033"},
        {"\0\0"sv,           "0 3",      "\0"sv},     // two Ctrl+2s: one at a time
        {"\033[",            "kept",     "\033["},      // the rest may come later
        {"\033O",            "0 24",     ""},          // Alt+O (or Alt+Shift+O)
        {"\033\033O",        "kept",     "\033\033O"},
        {"\033\033[",        "kept",     "\033\033["},
        {"\033[1;",          "kept",     "\033[1;"},    // cut off: kept whole
        {"\033[15",          "kept",     "\033[15"},
        {"\033O2",           "kept",     "\033O2"},     // not Alt+O: a parameter follows
        {"\033[Aa",          "0 72",     "a"},         // a key follows at once
        {"\033OPx",          "0 59",     "x"},
        {"\033[1;5\033[A",   "dropped",  "\033[A"},    // cut off by the next key
        {"\033[1;5\r",       "dropped",  "\r"},
        {"\033O\033",        "0 24",     "\033"},       // Alt+O, then another key
        {"\033O\r",          "0 24",     "\r"},
        {"\033[\177",        "dropped",  "\177"},
        {"\033[1;1;1;1;1;1~",  "dropped",  ""},        // more parameters than any key has
        {"\033[1:2:3:4~",    "dropped",  ""},
        {"\033[99999999999999999999~",  "dropped",  ""},
        {"\033[?1;2c",       "dropped",  ""},          // a reply, not a key
        {"\033[>0;1;2c",     "dropped",  ""},
        {"\033[1?~",         "dropped",  ""},
        {"\033[1 ~",         "dropped",  ""},          // an intermediate byte: not a key
        {"\033[1 1~",        "dropped",  ""},
        {"\033[200~",        "dropped",  ""},          // the start of a paste
        {"\033[I",           "dropped",  ""},          // focus in
        {"\033[M !!x",       "dropped",  "x"},         // a mouse report, with its three bytes
        {"\033[M\001",       "dropped",  "\001"},
        {"\033[<0;1;1M",     "dropped",  ""},
        {"\033[~",           "dropped",  ""},
        {"\033[0~",          "dropped",  ""},
        {"\033[16~",         "dropped",  ""},
        {"\033Oz",           "dropped",  ""},
        {"\033[Y",           "dropped",  ""},
    };
    expect_tail_table(cases);
}

// No timer: with nothing more there, only the forms that are keys by
// themselves are decided; the others are kept, never a key of their own.
TEST(KeyDecoderEdges, AtEndDecidesOnlyTheFormsThatAreKeysByThemselves) {
    const KeyCase cases[] = {
        {"\033",             "27"},
        {"\033O",            "0 24"},
        {"\033\033",         "dropped"},
        {"\033[",            "kept"},
        {"\033[1;5",         "kept"},
        {"\033[[",           "kept"},
        {"\033\033[",        "kept"},
        {"\033\033O",        "kept"},
        {"\033O2",           "kept"},
        {"\033[M!",          "kept"},
        {"\033[?1;2",        "kept"},
        {"\xe2\x82",         "kept"},
        {"\xc3",             "kept"},
        {"\033\xc3",         "kept"},
        {"\xc0",             "192"},      // starts no character: a key at once
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(printable(c.bytes));
        const Decoded more = decode_key(bytes_of(c.bytes), false, DecoderOptions{true});
        if (c.bytes != "\xc0") {
            EXPECT_EQ(more.status, DecodeStatus::need_more);
        }
        const Decoded now = decode_key(bytes_of(c.bytes), true, DecoderOptions{true});
        EXPECT_EQ(describe(now), c.expect);
        EXPECT_EQ(now.consumed, now.status == DecodeStatus::need_more ? 0u : c.bytes.size());
    }
}

TEST(KeyDecoderEdges, SequenceLongerThanTheBoundRunsOn) {
    const std::string tail = std::string(60, '1') + "~";
    const std::string input = "\033[" + tail + "a";
    const Decoded d = feed(input, false);
    EXPECT_EQ(d.status, DecodeStatus::dropped);
    EXPECT_EQ(d.consumed, kMaxKeyBytes);
    EXPECT_TRUE(d.runs_on);
    // Shorter sequences never run on.
    EXPECT_FALSE(feed("\033[1;1;1;1;1;1~", false).runs_on);
    EXPECT_FALSE(feed("\033[23$", false).runs_on);

    struct TailByteCase {
        std::uint8_t byte;
        TailByte where;
    };
    const TailByteCase bytes[] = {
        {'1', TailByte::inside},  {';', TailByte::inside},  {':', TailByte::inside},
        {' ', TailByte::inside},  {'$', TailByte::last},    {'~', TailByte::last},
        {'A', TailByte::last},    {'u', TailByte::last},    {0x1B, TailByte::outside},
        {'\r', TailByte::outside}, {0x7F, TailByte::outside}, {0xC3, TailByte::outside},
    };
    for (const TailByteCase& c : bytes) EXPECT_EQ(overlong_tail_byte(c.byte), c.where) << int(c.byte);
}

TEST(KeyDecoderEdges, NeverAsksBeyondTheBound) {
    // Whatever the bytes, kMaxKeyBytes of them are enough for a decision.
    const std::string shapes[] = {
        "\033[" + std::string(40, ';'),
        "\033O" + std::string(40, '5'),
        "\033\033[" + std::string(40, '2'),
        "\033[?" + std::string(40, '0'),
        "\033[1" + std::string(40, ' '),
    };
    for (const std::string& s : shapes) {
        SCOPED_TRACE(printable(s));
        const Decoded d = decode_key(bytes_of(std::string_view(s).substr(0, kMaxKeyBytes)), false);
        EXPECT_EQ(d.status, DecodeStatus::dropped);
        EXPECT_EQ(d.consumed, kMaxKeyBytes);
        EXPECT_TRUE(d.runs_on);
    }
}

TEST(KeyDecoderCharacters, Utf8LocaleGivesOneKeyPerCharacter) {
    const TailCase cases[] = {
        {"a",                    "97",    ""},
        {"\xc3\xa9",             "130",   ""},      // é
        {"\xc3\xbc",             "129",   ""},      // ü
        {"\xc2\xbd",             "171",   ""},      // ½
        {"\xc2\xa0",             "255",   ""},      // no-break space
        {"\xe2\x96\x88",         "219",   ""},      // █
        {"\xe2\x95\xac",         "206",   ""},      // ╬
        {"\xce\xb1",             "224",   ""},      // α
        {"\xe2\x82\xa7",         "158",   ""},      // ₧
        {"\xe2\x82\xac",         "63",    ""},      // € is not in code page 437
        {"\xe2\x98\xba",         "63",    ""},      // ☺ only as a glyph for byte 1
        {"\xf0\x9f\x98\x80",     "63",    ""},      // a 4-byte character
        {"\xf0\x9f\x98\x80z",    "63",    "z"},
        {"\xc3\xa9\xc3\xa9",     "130",   "\xc3\xa9"},
        {"\x80",                 "128",   ""},      // a lone continuation byte
        {"\xbf\x80",             "191",   "\x80"},
        {"\xc0\x80",             "192",   "\x80"},  // an overlong form
        {"\xc1\xbf",             "193",   "\xbf"},
        {"\xe0\x80\x80",         "224",   "\x80\x80"},
        {"\xed\xa0\x80",         "237",   "\xa0\x80"},  // a surrogate
        {"\xf4\x90\x80\x80",     "244",   "\x90\x80\x80"},  // beyond U+10FFFF
        {"\xf5\x80",             "245",   "\x80"},
        {"\xff",                 "255",   ""},
        {"\xe2\x82",             "kept",  "\xe2\x82"},  // the rest may come later
        {"\xe2\x82" "a",         "226",   "\x82" "a"},
        {"\xf0\x9f\x98" "\033[A", "240",  "\x9f\x98\033[A"},
        {"\033\xc3\xa9",         "dropped", ""},    // Alt+é
        {"\033\xc3\xa9z",        "dropped", "z"},
        {"\033\xc3",             "kept",  "\033\xc3"},
        {"\033\x80",             "dropped", ""},
        {"\033\xc3z",            "dropped", "z"},
    };
    expect_tail_table(cases, true);
}

TEST(KeyDecoderCharacters, Utf8CharacterCutAtEveryByteIsKeptWhole) {
    for (std::string_view c : {"\xc3\xa9"sv, "\xe2\x96\x88"sv, "\xf0\x9f\x98\x80"sv, "\033\xc3\xa9"sv})
        expect_cut_at_every_byte(c, DecoderOptions{true});
}

TEST(KeyDecoderCharacters, OtherLocalesGiveOneKeyPerByte) {
    const TailCase cases[] = {
        {"\xc3\xa9",             "195",   "\xa9"},
        {"\xf0\x9f\x98\x80",     "240",   "\x9f\x98\x80"},
        {"\x80",                 "128",   ""},
        {"\033\xc3\xa9",         "dropped", "\xa9"},
        {"\x9b" "A",             "155",   "A"},     // not taken for an 8-bit CSI
    };
    expect_tail_table(cases, false);
}

// Keys as a terminal's own terminfo entry names them: the entries of
// tests/terminfo/key_entries.src, as the build compiled them, found and
// read as the console reads them at start.
KeyStrings entry_strings(const char* term) {
    return terminal_entry(term, TerminfoPlaces{HALVM_TEST_TERMINFO, nullptr, nullptr}).keys;
}

bool entry_compiled(const char* term) {
    const std::string path = std::string(HALVM_TEST_TERMINFO) + "/" + term[0] + "/" + term;
    return ::access(path.c_str(), R_OK) == 0;
}

struct EntryTable {
    const char* term;
    std::vector<KeyCase> cases;
};

// A key alone, and followed at once by other keys, which stay unread.
void expect_entry_table(const EntryTable& t, const DecoderOptions& options) {
    for (const KeyCase& c : t.cases) {
        expect_decodes(c.bytes, c.expect, "", options);
        for (std::string_view next : {"a"sv, "\033[B"sv, "\033"sv}) {
            const std::string input = std::string(c.bytes) + std::string(next);
            expect_decodes(input, c.expect, next, options);
        }
    }
}

// One table per kind of terminal whose entry names keys the built-in forms
// read otherwise or not at all, with TERM naming the entry. Where the
// entry's string is a built-in form of another key, the entry wins.
TEST(KeyDecoderTerminfoEntries, EachEntryReadsItsOwnKeyStrings) {
    const EntryTable tables[] = {
        // FreeBSD's syscons: F1 to F12 are CSI M to CSI X, then 12 to a
        // modifier. CSI M starts no mouse report here, CSI P is F4.
        {"cons25", {
            {"\033[M", "0 59"},   {"\033[O", "0 61"},   {"\033[P", "0 62"},   {"\033[U", "0 67"},
            {"\033[V", "0 68"},   {"\033[W", "0 133"},  {"\033[X", "0 134"},
            {"\033[Y", "0 84"},   {"\033[j", "0 136"},  // Shift+F1, Shift+F12
            {"\033[k", "0 94"},   {"\033[v", "0 138"},  // Ctrl+F1, Ctrl+F12
            {"\033[w", "0 94"},   {"\033[@", "0 98"},   {"\033[[", "0 99"},  {"\033[{", "0 138"},  // Ctrl+Shift
            {"\033[Z", "0 15"},   // kcbt, which kf14 (Shift+F2) repeats: Shift+Tab
            {"\033[H", "0 71"},   {"\033[F", "0 79"},   {"\033[L", "0 82"},  {"\033[I", "0 73"},
            {"\033[G", "0 81"},   {"\033[A", "0 72"},   {"\033[D", "0 75"},
            {"\033[E", "dropped"},   // the keypad's centre (kb2 is not taken)
            {"\177", "127"},         // kdch1 is one byte: the character
            {"\033\033[M", "0 104"}, // Alt+F1: ESC before the entry's string
        }},
        // SCO's console, and PuTTY's SCO mode.
        {"scoansi", {
            {"\033[M", "0 59"},   {"\033[X", "0 134"},  {"\033[Z", "0 15"},  {"\033[a", "0 86"},
            {"\033[k", "0 94"},   {"\033[G", "0 81"},
        }},
        {"putty-sco", {
            {"\033[M", "0 59"},   {"\033[N", "0 60"},   {"\033[X", "0 134"}, {"\033[Y", "0 84"},
            {"\033[{", "0 138"},  {"\033[L", "0 82"},   {"\033[I", "0 73"},
            {"\033OM", "13"},     {"\033Ow", "55"},     // the keypad, in application mode
        }},
        // The Sun and illumos consoles.
        {"sun", {
            {"\033[224z", "0 59"},  {"\033[232z", "0 67"},  {"\033[235z", "0 134"},
            {"\033[214z", "0 71"},  {"\033[220z", "0 79"},  {"\033[216z", "0 73"},
            {"\033[222z", "0 81"},  {"\033[247z", "0 82"},  {"\033[A", "0 72"},
            {"\033[218z", "dropped"},  {"\033[193z", "dropped"},  // keypad centre, Again: no PC code
        }},
        {"sun-color", {{"\033[224z", "0 59"}, {"\033[233z", "0 68"}, {"\033[222z", "0 81"}}},
        // PuTTY's VT100+ function keys; its F13 to F20 are the VT220's.
        {"putty-vt100", {
            {"\033OP", "0 59"},   {"\033OT", "0 63"},   {"\033OW", "0 66"},  {"\033OX", "0 67"},
            {"\033OY", "0 68"},   {"\033OZ", "0 133"},  {"\033O[", "0 134"},
            {"\033[25~", "0 86"}, {"\033[1~", "0 71"},  {"\033[4~", "0 79"},
            {"\033\033OT", "0 108"},  // Alt+F5
        }},
        // AIX: F1 to F36 as CSI nnn q, 12 to a modifier.
        {"aixterm", {
            {"\033[001q", "0 59"},  {"\033[012q", "0 134"},  {"\033[013q", "0 84"},
            {"\033[024q", "0 136"}, {"\033[025q", "0 94"},   {"\033[036q", "0 138"},
            {"\033[P", "0 83"},     // Delete, which is F1 from other terminals
            {"\033[139q", "0 82"},  {"\033[146q", "0 79"},   {"\033[150q", "0 73"},
            {"\033[154q", "0 81"},  {"\033[H", "0 71"},      {"\033[Z", "0 15"},
        }},
        // HP's terminals: ESC and a letter, which is Alt with that letter
        // from others.
        {"hpterm", {
            {"\033p", "0 59"},  {"\033w", "0 66"},  {"\033A", "0 72"},  {"\033B", "0 80"},
            {"\033D", "0 75"},  {"\033h", "0 71"},  {"\033P", "0 83"},  {"\033Q", "0 82"},
            {"\033V", "0 73"},  {"\033U", "0 81"},
            {"\033a", "0 30"},  // not in the entry: Alt+a
        }},
        // The VT52: its PF keys and arrows.
        {"vt52", {
            {"\033A", "0 72"},  {"\033B", "0 80"},  {"\033C", "0 77"},  {"\033D", "0 75"},
            {"\033P", "0 59"},  {"\033Q", "0 60"},  {"\033R", "0 61"},
        }},
        // Interix: ESC F and a character, 12 to a modifier, then Alt.
        {"interix", {
            {"\033F1", "0 59"},   {"\033F9", "0 67"},   {"\033FA", "0 68"},   {"\033FC", "0 134"},
            {"\033FD", "0 84"},   {"\033FO", "0 136"},  {"\033FP", "0 94"},   {"\033Fa", "0 138"},
            {"\033Fb", "0 94"},   {"\033Fm", "0 137"},  {"\033Fo", "0 104"},  {"\033Fz", "0 140"},
            {"\033[U", "0 79"},   {"\033[S", "0 73"},   {"\033[T", "0 81"},   {"\033[L", "0 82"},
            {"\033F^", "0 75"},   {"\033F$", "0 77"},   // Shift+Left and Right: the arrows
        }},
        // The VT100's entry names keypad keys as kf0 and kf5 to kf10: they
        // are the keypad's digits and comma, not function keys (nothing of
        // it is taken: its other keys are SS3 forms every terminal sends).
        {"vt100", {
            {"\033OP", "0 59"},   {"\033OS", "0 62"},   {"\033Ot", "52"},     {"\033Ou", "53"},
            {"\033Ol", "44"},     {"\033Ox", "56"},     {"\033Oy", "57"},     {"\033OA", "0 72"},
        }},
    };
    for (const EntryTable& t : tables) {
        SCOPED_TRACE(t.term);
        ASSERT_TRUE(entry_compiled(t.term));
        const KeyStrings strings = entry_strings(t.term);
        DecoderOptions options = from(terminal_family(t.term));
        options.strings = &strings;
        expect_entry_table(t, options);
    }
}

// Cut after some of its bytes with nothing more there yet, an entry's
// string is kept, unless the bytes are a key by themselves (ESC alone, or
// ESC and a character that no string of the entry goes on from).
TEST(KeyDecoderTerminfoEntries, CutStringsAreKeptOrAreKeysOfTheirOwn) {
    struct CutCase {
        const char* term;
        std::string_view bytes;
        std::string_view at_end;     // decided with nothing more there
        std::string_view more;       // while more may come
    };
    const CutCase cases[] = {
        {"cons25",    "\033[",      "kept",     "kept"},
        {"sun",       "\033[22",    "kept",     "kept"},
        {"aixterm",   "\033[00",    "kept",     "kept"},
        {"interix",   "\033F",      "0 33",     "kept"},     // Alt+F, or the start of F1
        {"interix",   "\033",       "27",       "kept"},
        {"hpterm",    "\033",       "27",       "kept"},
        {"vt52",      "\033?",      "dropped",  "dropped"},  // kf5 (ESC ? t) is not taken
        {"putty-vt100", "\033O",    "0 24",     "kept"},     // Alt+O, as everywhere
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(std::string(c.term) + ": " + printable(c.bytes));
        const KeyStrings strings = entry_strings(c.term);
        DecoderOptions options = from(terminal_family(c.term));
        options.strings = &strings;
        EXPECT_EQ(describe(decode_key(bytes_of(c.bytes), true, options)), c.at_end);
        EXPECT_EQ(describe(decode_key(bytes_of(c.bytes), false, options)), c.more);
    }
}

// The entries of today's emulators name the keys that the built-in forms
// already read: with the entry, every string it gives reads as it reads
// without it, for the family TERM names. rxvt's names SS3 A (Up in
// application cursor mode) for Ctrl+Shift+Up, which is not taken; macOS
// Terminal's (nsterm) names ESC b, also its Option+B, for Option+Left, which
// has no PC code: Alt+B stays.
TEST(KeyDecoderTerminfoEntries, TodaysEmulatorsEntriesChangeNoKey) {
    for (const char* term : {"xterm-256color", "linux", "screen", "tmux-256color", "rxvt-unicode", "rxvt",
                             "putty", "vt220", "st-256color", "nsterm"}) {
        SCOPED_TRACE(term);
        const KeyStrings strings = entry_strings(term);
        ASSERT_GT(strings.size(), 10u) << "the entry is compiled and read";
        DecoderOptions with = from(terminal_family(term));
        with.strings = &strings;
        const DecoderOptions without = from(terminal_family(term));
        for (const KeyString& s : strings.strings()) {
            const std::span<const std::uint8_t> bytes = strings.bytes_of(s);
            const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            SCOPED_TRACE(printable(text));
            const Decoded a = decode_key(bytes, true, with);
            const Decoded b = decode_key(bytes, true, without);
            EXPECT_EQ(describe(a), describe(b));
            EXPECT_EQ(a.consumed, b.consumed);
        }
    }
}

// Extended key names, from an entry in the format with 32-bit numbers
// (nsterm, macOS Terminal's): kLFT3 is Alt+Left, kDC5 Ctrl+Delete. An entry
// whose kf13 is xterm's CSI 1;2 P gives its extended names and keys past
// F12 in xterm's forms, which the built-in forms read: they are not taken.
TEST(KeyDecoderTerminfoEntries, ExtendedNamesInTheWideFormat) {
    struct Named {
        const char* term;
        std::string_view bytes;
        bool taken;
        PcKey key;
        std::uint8_t bits;
    };
    const Named named[] = {
        {"nsterm",          "\033b",       true,  PcKey::left, modifier::alt},    // kLFT3
        {"nsterm",          "\033f",       true,  PcKey::right, modifier::alt},   // kRIT3
        {"nsterm",          "\033[3;5~",   true,  PcKey::del, modifier::ctrl},    // kDC5
        {"nsterm",          "\033[1;5D",   true,  PcKey::left, modifier::ctrl},   // kLFT5
        {"nsterm",          "\033[1;2D",   true,  PcKey::left, modifier::shift},  // kLFT
        {"rxvt-unicode",    "\033[3^",     true,  PcKey::del, modifier::ctrl},    // kDC5, legacy format
        {"rxvt-unicode",    "\033[a",      true,  PcKey::up, modifier::shift},    // kUP
        {"xterm-256color",  "\033[15~",    true,  PcKey::f5, 0},
        {"xterm-256color",  "\033[1;2D",   true,  PcKey::left, modifier::shift},  // kLFT, a standard name
        {"xterm-256color",  "\033[1;5D",   false, PcKey::left, modifier::ctrl},   // kLFT5
        {"xterm-256color",  "\033[1;2P",   false, PcKey::f1, modifier::shift},    // kf13
    };
    std::uint8_t magic[2] = {};
    const std::string nsterm = std::string(HALVM_TEST_TERMINFO) + "/n/nsterm";
    std::FILE* f = std::fopen(nsterm.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fread(magic, 1, 2, f), 2u);
    std::fclose(f);
    EXPECT_EQ(magic[0] | magic[1] << 8, 01036) << "nsterm is compiled with 32-bit numbers";
    for (const Named& n : named) {
        SCOPED_TRACE(std::string(n.term) + ": " + printable(n.bytes));
        const KeyStrings strings = entry_strings(n.term);
        const KeyStrings::Match m = strings.match(bytes_of(n.bytes));
        if (!n.taken) {
            EXPECT_TRUE(m.longest == nullptr || m.longest->length != n.bytes.size());
            continue;
        }
        ASSERT_NE(m.longest, nullptr);
        EXPECT_EQ(m.longest->length, n.bytes.size());
        EXPECT_EQ(m.longest->key, n.key);
        EXPECT_EQ(m.longest->bits, n.bits);
    }
}

// terminology sends Alt+F1 to Alt+F4 as CSI O 3 P to CSI O 3 S, where the
// CSI ends at the O: read as a PC reads them where TERM_PROGRAM says
// terminology (TerminalProgramFromEnvironment); elsewhere CSI O is dropped
// and the rest read as typed.
TEST(KeyDecoderTerminfoEntries, TerminologysAltFunctionKeys) {
    KeyStrings strings;
    add_program_key_strings(strings, TerminalProgram::terminology);
    DecoderOptions options = from(TerminalFamily::xterm);
    options.strings = &strings;
    const KeyCase cases[] = {
        {"\033[O3P", "0 104"}, {"\033[O3Q", "0 105"}, {"\033[O3R", "0 106"}, {"\033[O3S", "0 107"},
        {"\033OP", "0 59"},    {"\033[1;3P", "0 104"},
    };
    expect_entry_table({"terminology", {std::begin(cases), std::end(cases)}}, options);
    const TailCase cut[] = {
        {"\033[O", "dropped", ""},      // cut at its grammar's end: CSI O, and the rest comes as keys
        {"\033[O3x", "dropped", "3x"},  // not one of them
    };
    for (const TailCase& c : cut) expect_decodes(c.bytes, c.expect, c.left, options);
    EXPECT_EQ(describe(decode_key(bytes_of("\033[O3"), true, options)), "kept");

    KeyStrings none;
    add_program_key_strings(none, TerminalProgram::xterm);
    EXPECT_EQ(none.size(), 0u);
    expect_decodes("\033[O3P", "dropped", "3P", from(TerminalFamily::xterm));
}

// PuTTY's VT100+ function keys with TERM=xterm, which PuTTY keeps whatever
// its key setting: F5 to F12 are SS3 T to SS3 [, and SS3 X is F9 there,
// the keypad's '=' elsewhere.
TEST(KeyDecoderXterm, PuttysVt100PlusFunctionKeys) {
    const KeyCase cases[] = {
        {"\033OP", "0 59"},   {"\033OS", "0 62"},   {"\033OT", "0 63"},   {"\033OU", "0 64"},
        {"\033OV", "0 65"},   {"\033OW", "0 66"},   {"\033OX", "0 67"},   {"\033OY", "0 68"},
        {"\033OZ", "0 133"},  {"\033O[", "0 134"},
        {"\033\033OT", "0 108"},  // Alt+F5
    };
    expect_table(cases, from(TerminalFamily::xterm));
    expect_decodes("\033OX", "61", "", from(TerminalFamily::other));
    expect_decodes("\033OX", "61", "", from(TerminalFamily::kitty));
    expect_decodes("\033OT", "0 63", "", from(TerminalFamily::other));
}

TEST(KeyDecoderEdges, EmptyInputTakesNothing) {
    const Decoded d = decode_key({}, true);
    EXPECT_EQ(d.status, DecodeStatus::dropped);
    EXPECT_EQ(d.consumed, 0u);
}

}  // namespace
}  // namespace halvm
