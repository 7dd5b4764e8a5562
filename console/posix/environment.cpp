#include "console/posix/environment.h"

#include <cstdlib>
#include <string_view>

#include <unistd.h>

namespace halvm {

TerminalEnvironment read_terminal_environment() {
    TerminalEnvironment env;
    env.term = std::getenv("TERM");
    env.family = terminal_family(env.term);
    env.program = terminal_program(environ);
    env.utf8 = locale_names_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    env.terminfo = terminfo_places_from_environment();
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
