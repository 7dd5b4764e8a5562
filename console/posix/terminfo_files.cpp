#include "console/posix/terminfo_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/terminal/terminfo.h"

namespace halvm {

namespace {

constexpr std::size_t kNameMax = 128;

constexpr const char* kSystemDirs[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

// Appends `s` to the path being built; false when it would not fit.
bool append(char* path, std::size_t& len, std::size_t cap, const char* s, std::size_t n) {
    if (len + n + 1 > cap) return false;
    std::memcpy(path + len, s, n);
    len += n;
    path[len] = '\0';
    return true;
}

// The entry at `path` read into `facts`; false when there is no readable
// entry there. One read takes the whole file: no entry is larger.
bool entry_at(const char* path, TerminfoFacts& facts) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    std::uint8_t buf[kMaxTerminfoBytes];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n < 0) return false;
    facts = read_terminfo(buf, static_cast<std::size_t>(n));
    return true;
}

// The entry in `dir`, under its first letter ("x/xterm") or, where the
// file system cannot tell cases apart and entries are kept by the letter's
// code in hex, under that ("78/xterm").
bool entry_in(const char* dir, std::size_t dir_len, const char* term, TerminfoFacts& facts) {
    if (dir_len == 0) return false;
    static constexpr char kHex[] = "0123456789abcdef";
    const auto first = static_cast<unsigned char>(term[0]);
    const char letter[3] = {'/', term[0], '/'};
    const char hex[4] = {'/', kHex[first >> 4], kHex[first & 0xF], '/'};
    for (const std::string_view sub : {std::string_view(letter, 3), std::string_view(hex, 4)}) {
        char path[1024];
        std::size_t len = 0;
        if (!append(path, len, sizeof path, dir, dir_len) || !append(path, len, sizeof path, sub.data(), sub.size()) ||
            !append(path, len, sizeof path, term, std::strlen(term)))
            return false;
        if (entry_at(path, facts)) return true;
    }
    return false;
}

bool entry_in(const char* dir, const char* term, TerminfoFacts& facts) {
    return dir != nullptr && entry_in(dir, std::strlen(dir), term, facts);
}

bool system_entry(const char* term, TerminfoFacts& facts) {
    for (const char* dir : kSystemDirs)
        if (entry_in(dir, term, facts)) return true;
    return false;
}

// Each element of a ':'-separated list; an empty one means the system's.
bool entry_in_list(const char* list, const char* term, TerminfoFacts& facts) {
    if (list == nullptr || *list == '\0') return false;
    for (const char* p = list;;) {
        const char* colon = std::strchr(p, ':');
        const std::size_t n = colon != nullptr ? static_cast<std::size_t>(colon - p) : std::strlen(p);
        if (n == 0 ? system_entry(term, facts) : entry_in(p, n, term, facts)) return true;
        if (colon == nullptr) return false;
        p = colon + 1;
    }
}

}  // namespace

bool safe_terminal_name(const char* name) {
    if (name == nullptr || *name == '\0') return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    const std::size_t n = strnlen(name, kNameMax + 1);
    return n <= kNameMax && std::memchr(name, '/', n) == nullptr;
}

TerminfoFacts terminal_entry(const char* term, const TerminfoPlaces& places) {
    TerminfoFacts facts;
    if (!safe_terminal_name(term)) return facts;
    if (entry_in(places.terminfo, term, facts)) return facts;
    if (places.home != nullptr && *places.home != '\0') {
        char dir[1024];
        std::size_t len = 0;
        if (append(dir, len, sizeof dir, places.home, std::strlen(places.home)) &&
            append(dir, len, sizeof dir, "/.terminfo", 10) && entry_in(dir, len, term, facts))
            return facts;
    }
    if (entry_in_list(places.terminfo_dirs, term, facts)) return facts;
    system_entry(term, facts);
    return facts;
}

}  // namespace halvm
