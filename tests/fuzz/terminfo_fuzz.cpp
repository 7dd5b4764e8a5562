// libFuzzer target: the input is a compiled terminfo entry, as any user may
// name one through TERM and TERMINFO. It is read from memory, then from a
// file under the name its own names section gives, the way the display
// looks it up; the two answers must agree. The key strings taken from it
// are only the kind the decoder keeps, and each reads as the key it names.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console/posix/terminfo_files.h"
#include "console/terminal/terminfo.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/key_strings_check.h"

namespace {

// What the reader takes of a file.
constexpr std::size_t kReadBytes = halvm::kMaxTerminfoBytes;
constexpr std::size_t kHeaderBytes = 12;

// A scratch TERMINFO directory for the whole run, removed when it ends.
const std::string& scratch_dir() {
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string d = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/halvm-terminfo-fuzz-XXXXXX";
        FUZZ_CHECK(::mkdtemp(d.data()) != nullptr);
        return d;
    }();
    static const bool cleanup = std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_dir(), ignored);
    }) == 0;
    (void)cleanup;
    return dir;
}

// The entry's first name: its names section up to '|', a NUL or the end of
// the input, whichever comes first; a section without an end included.
std::string first_name(const std::uint8_t* data, std::size_t size) {
    std::string name;
    for (std::size_t i = kHeaderBytes; i < size && data[i] != '|' && data[i] != '\0'; ++i)
        name += static_cast<char>(data[i]);
    return name;
}

bool write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::write(fd, data, size) == static_cast<ssize_t>(size);
    ::close(fd);
    return ok;
}

// The entry as a file named `name` in the scratch directory, looked up
// there and nowhere else (the system's directories come last, and are
// never reached when the scratch entry is there).
void check_from_file(const std::string& name, const std::uint8_t* data, std::size_t size, bool from_memory) {
    const std::string letter_dir = scratch_dir() + "/" + name[0];
    if (::mkdir(letter_dir.c_str(), 0700) != 0 && errno != EEXIST) return;
    const std::string path = letter_dir + "/" + name;
    if (!write_file(path, data, size)) return;
    halvm::TerminfoPlaces places;
    places.terminfo = scratch_dir().c_str();
    FUZZ_CHECK(halvm::terminal_entry(name.c_str(), places).bce == from_memory);
    ::unlink(path.c_str());
}

// Whatever the entry, what is taken of its key strings: ESC and more, not
// the start of other forms, not the keypad's own bytes, each a key whole.
void check_keys(const halvm::KeyStrings& keys) {
    for (const halvm::KeyString& s : keys.strings()) {
        const std::span<const std::uint8_t> bytes = keys.bytes_of(s);
        if (bytes.size() == 2) FUZZ_CHECK(bytes[1] != '[' && bytes[1] != 'O');
        if (bytes.size() == 3 && (bytes[1] == 'O' || bytes[1] == '?')) {
            FUZZ_CHECK(!((bytes[2] >= 'j' && bytes[2] <= 'y') || bytes[2] == 'M'));
            if (bytes[1] == 'O') FUZZ_CHECK(std::string_view("ABCDEFHPQRS").find(static_cast<char>(bytes[2])) == std::string_view::npos);
        }
    }
    check_key_strings(keys);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact copy, so that a read past its end is caught.
    const std::vector<std::uint8_t> entry(data, data + size);
    const bool whole = halvm::terminfo_has_bce(entry.data(), entry.size());
    // Only the first bytes of a file are read: the answer comes from them.
    const std::size_t read = std::min(size, kReadBytes);
    const std::vector<std::uint8_t> head(data, data + read);
    const halvm::TerminfoFacts facts = halvm::read_terminfo(head.data(), head.size());
    const bool from_memory = facts.bce;
    FUZZ_CHECK(from_memory == halvm::terminfo_has_bce(head.data(), head.size()));
    FUZZ_CHECK(read < size || whole == from_memory);
    check_keys(facts.keys);

    const std::string name = first_name(data, size);
    if (!halvm::safe_terminal_name(name.c_str())) return 0;
    FUZZ_CHECK(!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos);
    check_from_file(name, data, read, from_memory);
    return 0;
}
