// halvm-keys [--bytes] [COUNT]: shows what the terminal sends. For each of
// the next COUNT (default 10) keys that give a key text, one line on
// standard output with the text's bytes in decimal: F1 gives "0 59", a
// gives "97". Keys the program would drop print nothing. With --bytes each
// line also shows, after a tab, the bytes that made the key in hex, and a
// dropped key gets a line "dropped" with its bytes. The keyboard is held
// exactly as halvm holds it, the terminal's key modes included, and handed
// back the same way.

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/key_bytes.h"
#include "runtime/process.h"

namespace {

constexpr unsigned long kDefaultCount = 10;
constexpr unsigned long kMaxCount = 1000000000;

constexpr char kUsage[] =
    "usage: halvm-keys [--bytes] [COUNT]\n"
    "Prints the key text of each of the next COUNT keys (default 10),\n"
    "one line each, its bytes in decimal.\n"
    "  --bytes  also the bytes that made each key, in hex after a tab,\n"
    "           and a line \"dropped\" with the bytes of each key dropped\n";

unsigned long g_count = kDefaultCount;
bool g_bytes = false;

bool parse_count(std::string_view text, unsigned long& count) {
    if (text.empty() || text.size() > 10) return false;
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value > kMaxCount) return false;
    count = value;
    return true;
}

// "0 59": at most two numbers of three digits.
void append_key_text(const halvm::KeyText& key, std::string& out) {
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (i > 0) out += ' ';
        out += std::to_string(key[i]);
    }
}

void append_hex(std::span<const std::uint8_t> bytes, std::string& out) {
    constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out += ' ';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
}

// For --bytes: keeps the bytes of the key to be shown next, and shows a
// dropped key's at once, since no line of the count follows for it.
class ShownBytes final : public halvm::KeyBytesSink {
public:
    explicit ShownBytes(halvm::Console& console) : console_(console) {}
    void key_bytes(std::span<const std::uint8_t> bytes, const halvm::KeyText& key) override {
        if (!key.empty()) {
            last_.clear();
            append_hex(bytes, last_);
            return;
        }
        std::string line = "dropped\t";
        append_hex(bytes, line);
        line += '\n';
        if (!console_.write_stdout(line)) write_failed_ = true;
    }
    const std::string& last() const { return last_; }
    bool write_failed() const { return write_failed_; }

private:
    halvm::Console& console_;
    std::string last_;
    bool write_failed_ = false;
};

// Shows g_count keys, each as a line, with its bytes when `shown_bytes`.
void show_each_key(halvm::Console& console, ShownBytes* shown_bytes) {
    std::string line;
    for (unsigned long shown = 0; shown < g_count;) {
        // Sleeps while no key is waiting; takes one key at a time,
        // so nothing after the last counted key is read.
        const halvm::KeyPoll k = console.wait_key();
        if (shown_bytes != nullptr && shown_bytes->write_failed()) return;  // no one reads any more
        if (k.input_ended) return;
        if (k.key.empty()) continue;
        line.clear();
        append_key_text(k.key, line);
        if (shown_bytes != nullptr) line += '\t' + shown_bytes->last();
        line += '\n';
        if (!console.write_stdout(line)) return;
        ++shown;
    }
}

void show_keys(halvm::Console& console) {
    // The keys come as halvm reads them once its screen is up.
    console.hold_key_modes();
    ShownBytes shown_bytes(console);
    halvm::Keyboard& keyboard = console.keyboard();
    // The sink lives only here: the keyboard forgets it before it goes.
    if (g_bytes) keyboard.set_key_bytes_sink(&shown_bytes);
    show_each_key(console, g_bytes ? &shown_bytes : nullptr);
    keyboard.set_key_bytes_sink(nullptr);
}

// False, with `usage` saying where, when the arguments are no call of ours.
bool parse_arguments(int argc, char** argv, bool& help) {
    bool counted = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--help" || arg == "-h") help = true;
        else if (arg == "--bytes" && !g_bytes) g_bytes = true;
        else if (counted || !parse_count(arg, g_count)) return false;
        else counted = true;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool help = false;
    if (!parse_arguments(argc, argv, help)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (help) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    halvm::Console console;
    halvm::run_program(console, show_keys);
}
