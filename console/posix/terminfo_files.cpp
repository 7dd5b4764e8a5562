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
// The header, the names and the booleans lie well inside this.
constexpr std::size_t kReadBytes = 4096;

constexpr const char* kSystemDirs[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

// Appends `s` to the path being built; false when it would not fit.
bool append(char* path, std::size_t& len, std::size_t cap, const char* s, std::size_t n) {
    if (len + n + 1 > cap) return false;
    std::memcpy(path + len, s, n);
    len += n;
    path[len] = '\0';
    return true;
}

// 1: the entry at `path` has bce; 0: it has not; -1: no readable entry there.
int entry_at(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    std::uint8_t buf[kReadBytes];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n < 0) return -1;
    return terminfo_has_bce(buf, static_cast<std::size_t>(n)) ? 1 : 0;
}

// The entry in `dir`, under its first letter ("x/xterm") or, where the
// file system cannot tell cases apart and entries are kept by the letter's
// code in hex, under that ("78/xterm").
int entry_in(const char* dir, std::size_t dir_len, const char* term) {
    if (dir_len == 0) return -1;
    static constexpr char kHex[] = "0123456789abcdef";
    const auto first = static_cast<unsigned char>(term[0]);
    const char letter[3] = {'/', term[0], '/'};
    const char hex[4] = {'/', kHex[first >> 4], kHex[first & 0xF], '/'};
    for (const std::string_view sub : {std::string_view(letter, 3), std::string_view(hex, 4)}) {
        char path[1024];
        std::size_t len = 0;
        if (!append(path, len, sizeof path, dir, dir_len) || !append(path, len, sizeof path, sub.data(), sub.size()) ||
            !append(path, len, sizeof path, term, std::strlen(term)))
            return -1;
        if (const int r = entry_at(path); r >= 0) return r;
    }
    return -1;
}

int entry_in(const char* dir, const char* term) {
    return dir != nullptr ? entry_in(dir, std::strlen(dir), term) : -1;
}

int system_entry(const char* term) {
    for (const char* dir : kSystemDirs)
        if (const int r = entry_in(dir, term); r >= 0) return r;
    return -1;
}

// Each element of a ':'-separated list; an empty one means the system's.
int entry_in_list(const char* list, const char* term) {
    if (list == nullptr || *list == '\0') return -1;
    for (const char* p = list;;) {
        const char* colon = std::strchr(p, ':');
        const std::size_t n = colon != nullptr ? static_cast<std::size_t>(colon - p) : std::strlen(p);
        const int r = n == 0 ? system_entry(term) : entry_in(p, n, term);
        if (r >= 0) return r;
        if (colon == nullptr) return -1;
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

bool terminal_has_bce(const char* term, const TerminfoPlaces& places) {
    if (!safe_terminal_name(term)) return false;
    int r = entry_in(places.terminfo, term);
    if (r < 0 && places.home != nullptr && *places.home != '\0') {
        char dir[1024];
        std::size_t len = 0;
        if (append(dir, len, sizeof dir, places.home, std::strlen(places.home)) &&
            append(dir, len, sizeof dir, "/.terminfo", 10))
            r = entry_in(dir, len, term);
    }
    if (r < 0) r = entry_in_list(places.terminfo_dirs, term);
    if (r < 0) r = system_entry(term);
    return r == 1;
}

}  // namespace halvm
