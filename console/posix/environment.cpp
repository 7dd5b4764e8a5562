#include "console/posix/environment.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include <unistd.h>

namespace halvm {

namespace {

// The names the console reads besides the terminal programs' entries.
constexpr std::string_view kOwnNames[] = {"TERM", "TERMINFO", "TERMINFO_DIRS", "HOME", "LC_ALL", "LC_CTYPE", "LANG"};
constexpr std::size_t kOwnCount = std::size(kOwnNames);

// Whether `entry` is "NAME=..." for this name.
bool entry_is(const char* entry, std::string_view name) {
    for (const char c : name)
        if (*entry++ != c) return false;
    return *entry == '=';
}

// Every name the console reads, with its value as getenv gives it, found
// in one pass over the entries. An entry is compared only with the names
// still unset that begin with its first byte.
class EnvironmentValues {
public:
    explicit EnvironmentValues(const char* const* entries) {
        for (const std::string_view name : kOwnNames) add(name);
        for (const std::string_view name : program_entry_names()) add(name);
        for (const char* const* e = entries; e != nullptr && *e != nullptr && unset_ != 0; ++e) {
            for (std::uint32_t may = by_first_byte_[static_cast<unsigned char>(**e)] & unset_; may != 0;
                 may &= may - 1) {
                const unsigned i = static_cast<unsigned>(std::countr_zero(may));
                if (!entry_is(*e, values_[i].name)) continue;
                values_[i].value = *e + values_[i].name.size() + 1;
                unset_ &= ~(std::uint32_t{1} << i);
                break;
            }
        }
    }

    // The value of one of the names read (null: unset).
    const char* operator[](std::string_view name) const {
        for (const EnvironmentValue& v : values())
            if (v.name == name) return v.value;
        return nullptr;
    }
    std::span<const EnvironmentValue> values() const { return {values_.data(), count_}; }

private:
    void add(std::string_view name) {
        const std::uint32_t bit = std::uint32_t{1} << count_;
        values_[count_++] = {name, nullptr};
        by_first_byte_[static_cast<unsigned char>(name.front())] |= bit;
        unset_ |= bit;
    }

    static constexpr std::size_t kCapacity = kOwnCount + kMaxProgramEntryNames;
    static_assert(kCapacity <= 32, "one bit for each name");
    std::array<EnvironmentValue, kCapacity> values_{};
    std::size_t count_ = 0;
    std::uint32_t unset_ = 0;                       // a bit for each name not yet found
    std::array<std::uint32_t, 256> by_first_byte_{};  // the names that begin with each byte
};

}  // namespace

TerminalEnvironment terminal_environment(const char* const* entries) {
    const EnvironmentValues found(entries);
    TerminalEnvironment env;
    env.term = found["TERM"];
    env.family = terminal_family(env.term);
    env.program = terminal_program(env.term, found.values());
    env.utf8 = locale_names_utf8(found["LC_ALL"], found["LC_CTYPE"], found["LANG"]);
    env.terminfo = {found["TERMINFO"], found["HOME"], found["TERMINFO_DIRS"]};
    return env;
}

TerminalEnvironment read_terminal_environment() { return terminal_environment(environ); }

// The terminal sends what the user's locale names, whether or not that
// locale is installed here, so the names decide, as setlocale would pick
// them: LC_ALL, else LC_CTYPE, else LANG. Loading the locale itself would
// cost the pause more memory than all the rest of it.
bool locale_names_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
    const char* name = nullptr;
    for (const char* v : {lc_all, lc_ctype, lang})
        if (v != nullptr && *v != '\0') {
            name = v;
            break;
        }
    if (name == nullptr) return false;
    std::string_view n(name);
    const std::size_t dot = n.find('.');
    if (dot == std::string_view::npos) return false;
    std::string_view codeset(name + dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // "utf8" whatever the case, with any '-' left out.
    constexpr std::string_view kUtf8 = "utf8";
    std::size_t matched = 0;
    for (char c : codeset) {
        if (c == '-') continue;
        if (matched == kUtf8.size() || lower(c) != kUtf8[matched]) return false;
        ++matched;
    }
    return matched == kUtf8.size();
}

}  // namespace halvm
