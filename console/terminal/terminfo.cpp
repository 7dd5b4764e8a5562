#include "console/terminal/terminfo.h"

#include <array>
#include <span>
#include <string_view>

namespace halvm {

namespace {

constexpr int kLegacyMagic = 0432;
constexpr int kWideNumbersMagic = 01036;
constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kExtendedHeaderBytes = 10;
// The place of `bce` in the standard order of boolean capabilities.
constexpr int kBceIndex = 28;
constexpr std::uint8_t kShift = modifier::shift;
constexpr std::uint8_t kCtrl = modifier::ctrl;
constexpr std::uint8_t kAlt = modifier::alt;

int short_at(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }

// A key capability in the standard order of string capabilities, and the
// key it names.
struct StandardKey {
    std::uint16_t index;
    PcKey key;
    std::uint8_t bits;
};

// In the order they are taken: where two of an entry's keys have one
// string, the first stays (cons25 gives Shift+Tab and Shift+F2 the same
// `CSI Z`: it is Shift+Tab, as everywhere else).
constexpr StandardKey kStandardKeys[] = {
    // index  key                 bits       name
    {87,      PcKey::up,          0},        // kcuu1
    {61,      PcKey::down,        0},        // kcud1
    {83,      PcKey::right,       0},        // kcuf1
    {79,      PcKey::left,        0},        // kcub1
    {76,      PcKey::home,        0},        // khome
    {164,     PcKey::end,         0},        // kend
    {77,      PcKey::insert,      0},        // kich1
    {59,      PcKey::del,         0},        // kdch1
    {82,      PcKey::page_up,     0},        // kpp
    {81,      PcKey::page_down,   0},        // knp
    {148,     PcKey::tab,         kShift},   // kcbt
    {66,      PcKey::f1,          0},        // kf1
    {68,      PcKey::f2,          0},        // kf2 (kf10 comes between)
    {69,      PcKey::f3,          0},
    {70,      PcKey::f4,          0},
    {71,      PcKey::f5,          0},
    {72,      PcKey::f6,          0},
    {73,      PcKey::f7,          0},
    {74,      PcKey::f8,          0},
    {75,      PcKey::f9,          0},
    {67,      PcKey::f10,         0},        // kf10
    {216,     PcKey::f11,         0},        // kf11
    {217,     PcKey::f12,         0},        // kf12
    {191,     PcKey::del,         kShift},   // kDC
    {194,     PcKey::end,         kShift},   // kEND
    {199,     PcKey::home,        kShift},   // kHOM
    {200,     PcKey::insert,      kShift},   // kIC
    {201,     PcKey::left,        kShift},   // kLFT
    {210,     PcKey::right,       kShift},   // kRIT
    {204,     PcKey::page_down,   kShift},   // kNXT
    {206,     PcKey::page_up,     kShift},   // kPRV
};

// kf13 to kf63 follow kf12 in the standard order. In xterm's layout they
// are F1 to F12 again with Shift, Ctrl, Ctrl+Shift, Alt, and F1 to F3 with
// Alt+Shift.
constexpr std::uint16_t kF13Index = 218;
constexpr int kLastFunctionKey = 63;
constexpr std::uint8_t kLayoutGroups[] = {0, kShift, kCtrl, kCtrl | kShift, kAlt, kAlt | kShift};
// An entry whose kf13 is the VT220's F13 numbers its keys past F12 the
// VT220's way: F13 to F20 are keys of their own there, which PC keyboards
// send for Shift+F3 to Shift+F10 and the built-in forms read so; what
// follows is each terminal's own (rxvt's Ctrl keys from kf23).
constexpr std::string_view kVt220F13 = "\x1b[25~";
// An entry whose kf13 is xterm's Shift+F1 gives its keys past F12 and its
// extended key names in xterm's own forms (CSI 1;2 P, CSI 1;5 D ...),
// which the built-in forms read as the same keys from every terminal: of
// all the entries of ncurses 6.4 that do so, none names one of them for
// another key. They are not read again, which spares the start most of the
// work for the largest entries.
constexpr std::string_view kXtermF13 = "\x1b[1;2P";

// The extended key names: these, then nothing for Shift (kUP, kDN) or a
// digit that is xterm's modifier parameter (kLFT5 is Ctrl+Left).
struct ExtendedKey {
    std::string_view stem;
    PcKey key;
};
constexpr ExtendedKey kExtendedKeys[] = {
    {"kUP", PcKey::up},        {"kDN", PcKey::down},      {"kLFT", PcKey::left},
    {"kRIT", PcKey::right},    {"kHOM", PcKey::home},     {"kEND", PcKey::end},
    {"kIC", PcKey::insert},    {"kDC", PcKey::del},       {"kPRV", PcKey::page_up},
    {"kNXT", PcKey::page_down},
};

// Whether a key string of an entry is taken. Not taken:
// - a character: one byte, or a string not begun by ESC (a byte other than
//   ESC is a key of its own, and 8-bit controls are characters here);
// - the start of other keys' forms: ESC [ or ESC O alone, or ESC ESC and
//   anything (ESC before a key's string is Alt with that key);
//   KeyStrings::add keeps none of these;
// - the bytes that every terminal sends for a key in one of its modes,
//   which the built-in forms read as that key: SS3 and one of A to D, H,
//   F, E (the application cursor keys), P to S (PF1 to PF4, F1 to F4),
//   `j` to `y` or M (the application keypad), and the VT52's ESC ? and
//   one of `j` to `y` or M. Entries name some of them for other keys of
//   one mode: vt100-style entries list the keypad keys that a VT100 labels
//   PF and F as kf0 and kf5 to kf10 (SS3 t is the keypad's 4), and rxvt's
//   names SS3 A, which is Up in application cursor mode, for
//   Ctrl+Shift+Up. SS3 X is not among them: PuTTY's F9 (see key_forms.cpp).
bool taken(std::span<const std::uint8_t> s) {
    if (s.size() == 2) return s[1] != '[' && s[1] != 'O';
    if (s.size() != 3 || (s[1] != 'O' && s[1] != '?') || s[2] >= 128) return true;
    constexpr auto kModeKeys = [](std::string_view finals) {
        std::array<bool, 128> in{};
        for (const char c : finals) in[static_cast<unsigned char>(c)] = true;
        return in;
    };
    static constexpr std::array<bool, 128> kSs3 = kModeKeys("ABCDEFHPQRSMjklmnopqrstuvwxy");
    static constexpr std::array<bool, 128> kVt52 = kModeKeys("Mjklmnopqrstuvwxy");
    return !(s[1] == 'O' ? kSs3 : kVt52)[s[2]];
}

// The entry's bytes, read only within their bounds.
struct Bytes {
    const std::uint8_t* data;
    std::size_t size;

    bool holds(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
    int short_at_(std::size_t at) const { return short_at(data + at); }

    // Where the string at `offset` of the table at `table` (`table_size`
    // bytes) ends, after its NUL, which must lie in the table; 0 when it
    // does not, or there is no string.
    std::size_t end_of(std::size_t table, std::size_t table_size, int offset) const {
        if (offset < 0) return 0;
        for (auto i = static_cast<std::size_t>(offset); i < table_size; ++i)
            if (data[table + i] == 0) return i + 1;
        return 0;
    }

    // That string, empty when there is none.
    std::span<const std::uint8_t> string_at(std::size_t table, std::size_t table_size, int offset) const {
        const std::size_t end = end_of(table, table_size, offset);
        if (end == 0) return {};
        return {data + table + offset, end - 1 - static_cast<std::size_t>(offset)};
    }
};

void take(KeyStrings& keys, std::span<const std::uint8_t> s, PcKey key, std::uint8_t bits) {
    if (taken(s)) keys.add(s, key, bits);
}

bool same(std::span<const std::uint8_t> s, std::string_view text) {
    return std::string_view(reinterpret_cast<const char*>(s.data()), s.size()) == text;
}

// The key an extended capability's name stands for, if any: the name at
// `name`, whose NUL lies within `room` bytes. Most names are not keys' and
// are passed over at their first byte.
bool extended_key(const std::uint8_t* name, std::size_t room, PcKey& key, std::uint8_t& bits) {
    constexpr std::size_t kLongest = 5;  // "kLFT5"
    if (room == 0 || name[0] != 'k') return false;
    std::size_t n = 1;
    while (n < room && n <= kLongest && name[n] != 0) ++n;
    if (n == room || name[n] != 0) return false;
    std::size_t stem = n;
    bits = kShift;
    if (name[n - 1] >= '2' && name[n - 1] <= '8') {
        bits = static_cast<std::uint8_t>(name[n - 1] - '1');
        --stem;
    }
    for (const ExtendedKey& k : kExtendedKeys) {
        if (k.stem.size() != stem) continue;
        std::size_t i = 1;
        while (i < stem && static_cast<char>(name[i]) == k.stem[i]) ++i;
        if (i == stem) {
            key = k.key;
            return true;
        }
    }
    return false;
}

// The extended capabilities after the standard ones, from `at` (the end of
// the standard string table): their header, booleans, numbers, the offsets
// of the string values and of all their names, then one table with the
// string values and, after the last of them, the names.
void read_extended_keys(const Bytes& b, std::size_t at, std::size_t number_bytes, KeyStrings& keys) {
    at += at & 1;
    if (!b.holds(at, kExtendedHeaderBytes)) return;
    const int booleans = b.short_at_(at);
    const int numbers = b.short_at_(at + 2);
    const int strings = b.short_at_(at + 4);
    const int items = b.short_at_(at + 6);
    const int table_size = b.short_at_(at + 8);
    if (booleans < 0 || numbers < 0 || strings < 0 || items < 0 || table_size < 0) return;
    // Every string has a value and a name, and every boolean and number a name.
    if (items < 2 * strings + booleans + numbers) return;
    std::size_t p = at + kExtendedHeaderBytes + static_cast<std::size_t>(booleans);
    p += p & 1;
    p += static_cast<std::size_t>(numbers) * number_bytes;
    const std::size_t offsets = p;
    const std::size_t table = offsets + 2 * static_cast<std::size_t>(items);
    const auto size = static_cast<std::size_t>(table_size);
    if (!b.holds(table, size)) return;
    // The names begin after the last string value.
    std::size_t names = 0;
    for (int i = strings - 1; i >= 0 && names == 0; --i)
        names = b.end_of(table, size, b.short_at_(offsets + 2 * static_cast<std::size_t>(i)));
    for (int i = 0; i < strings; ++i) {
        const std::size_t name_index = static_cast<std::size_t>(strings + booleans + numbers + i);
        const int name = b.short_at_(offsets + 2 * name_index);
        if (name < 0 || names + static_cast<std::size_t>(name) >= size) continue;
        const std::size_t at_name = names + static_cast<std::size_t>(name);
        PcKey key{};
        std::uint8_t bits = 0;
        if (!extended_key(b.data + table + at_name, size - at_name, key, bits)) continue;
        take(keys, b.string_at(table, size, b.short_at_(offsets + 2 * static_cast<std::size_t>(i))), key, bits);
    }
}

}  // namespace

bool terminfo_has_bce(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < kHeaderBytes) return false;
    const int magic = short_at(data);
    if (magic != kLegacyMagic && magic != kWideNumbersMagic) return false;
    const int names = short_at(data + 2);
    const int booleans = short_at(data + 4);
    if (names < 0 || booleans <= kBceIndex) return false;
    const std::size_t at = kHeaderBytes + static_cast<std::size_t>(names) + kBceIndex;
    // Absent is 0 and cancelled is -2: only 1 sets the flag.
    return at < size && data[at] == 1;
}

TerminfoFacts read_terminfo(const std::uint8_t* data, std::size_t size) {
    TerminfoFacts facts;
    facts.bce = terminfo_has_bce(data, size);
    if (data == nullptr || size < kHeaderBytes) return facts;
    const Bytes b{data, size};
    const int magic = b.short_at_(0);
    if (magic != kLegacyMagic && magic != kWideNumbersMagic) return facts;
    const std::size_t number_bytes = magic == kLegacyMagic ? 2 : 4;
    const int names = b.short_at_(2);
    const int booleans = b.short_at_(4);
    const int numbers = b.short_at_(6);
    const int strings = b.short_at_(8);
    const int table_size = b.short_at_(10);
    if (names < 0 || booleans < 0 || numbers < 0 || strings < 0 || table_size < 0) return facts;
    std::size_t p = kHeaderBytes + static_cast<std::size_t>(names) + static_cast<std::size_t>(booleans);
    p += p & 1;
    p += static_cast<std::size_t>(numbers) * number_bytes;
    const std::size_t offsets = p;
    const std::size_t table = offsets + 2 * static_cast<std::size_t>(strings);
    const auto table_bytes = static_cast<std::size_t>(table_size);
    if (!b.holds(table, table_bytes)) return facts;

    auto standard = [&](std::size_t index) -> std::span<const std::uint8_t> {
        if (index >= static_cast<std::size_t>(strings)) return {};
        return b.string_at(table, table_bytes, b.short_at_(offsets + 2 * index));
    };
    for (const StandardKey& k : kStandardKeys) take(facts.keys, standard(k.index), k.key, k.bits);
    const std::span<const std::uint8_t> f13 = standard(kF13Index);
    if (same(f13, kXtermF13)) return facts;
    read_extended_keys(b, table + table_bytes, number_bytes, facts.keys);
    if (!same(f13, kVt220F13)) {
        for (int n = 13; n <= kLastFunctionKey; ++n) {
            const auto key = static_cast<PcKey>(static_cast<int>(PcKey::f1) + (n - 1) % 12);
            take(facts.keys, standard(kF13Index + static_cast<std::size_t>(n - 13)), key, kLayoutGroups[(n - 1) / 12]);
        }
    }
    return facts;
}

}  // namespace halvm
