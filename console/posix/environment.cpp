#include "console/posix/environment.h"

#include <string_view>

#include <unistd.h>

namespace halvm {

namespace {

// The value of `entry` when it is "NAME=value" for this name, else null.
const char* value_if_named(const char* entry, std::string_view name) {
    for (const char c : name)
        if (*entry++ != c) return nullptr;
    return *entry == '=' ? entry + 1 : nullptr;
}

// `slot` as getenv(name) gives it: the first entry of that name.
void take(const char*& slot, const char* entry, std::string_view name) {
    if (slot == nullptr) slot = value_if_named(entry, name);
}

// What the console reads of the environment, each value as getenv gives
// it, in one pass over the entries rather than one for each name. Only
// entries that begin as a name does are compared.
struct Entries {
    const char* term = nullptr;
    const char* lc_all = nullptr;
    const char* lc_ctype = nullptr;
    const char* lang = nullptr;
    TerminfoPlaces terminfo;
};

Entries read_entries(const char* const* env) {
    Entries found;
    for (const char* const* e = env; e != nullptr && *e != nullptr; ++e) {
        switch (**e) {
        case 'T':
            take(found.term, *e, "TERM");
            take(found.terminfo.terminfo, *e, "TERMINFO");
            take(found.terminfo.terminfo_dirs, *e, "TERMINFO_DIRS");
            break;
        case 'L':
            take(found.lc_all, *e, "LC_ALL");
            take(found.lc_ctype, *e, "LC_CTYPE");
            take(found.lang, *e, "LANG");
            break;
        case 'H': take(found.terminfo.home, *e, "HOME"); break;
        default: break;
        }
    }
    return found;
}

}  // namespace

TerminalEnvironment read_terminal_environment() {
    const Entries found = read_entries(environ);
    TerminalEnvironment env;
    env.term = found.term;
    env.family = terminal_family(env.term);
    env.program = terminal_program(environ);
    env.utf8 = locale_names_utf8(found.lc_all, found.lc_ctype, found.lang);
    env.terminfo = found.terminfo;
    return env;
}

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
