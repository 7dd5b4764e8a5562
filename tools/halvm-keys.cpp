// halvm-keys [COUNT]: shows what the terminal sends. For each of the next
// COUNT (default 10) keys that give a key text, one line on standard output
// with the text's bytes in decimal: F1 gives "0 59", a gives "97". Keys the
// program would drop print nothing. The keyboard is held exactly as halvm
// holds it, the terminal's key modes included, and handed back the same way.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/console.h"
#include "runtime/process.h"

namespace {

constexpr unsigned long kDefaultCount = 10;
constexpr unsigned long kMaxCount = 1000000000;

unsigned long g_count = kDefaultCount;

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

// "0 59\n": at most two numbers of three digits.
std::size_t format_line(const halvm::KeyText& key, char* out) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (i > 0) out[n++] = ' ';
        const unsigned value = key[i];
        if (value >= 100) out[n++] = static_cast<char>('0' + value / 100);
        if (value >= 10) out[n++] = static_cast<char>('0' + value / 10 % 10);
        out[n++] = static_cast<char>('0' + value % 10);
    }
    out[n++] = '\n';
    return n;
}

void show_keys(halvm::Console& console) {
    // The keys come as halvm reads them once its screen is up.
    console.hold_key_modes();
    halvm::Keyboard& keyboard = console.keyboard();
    for (unsigned long shown = 0; shown < g_count;) {
        // Sleeps in poll() while no key is waiting; takes one key at a time,
        // so nothing after the last counted key is read.
        const halvm::KeyPoll k = keyboard.wait_key();
        if (k.input_ended) return;
        if (k.key.empty()) continue;
        char line[16];
        const std::size_t n = format_line(k.key, line);
        if (!console.write_stdout({line, n})) return;  // no one reads any more
        ++shown;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && !parse_count(argv[1], g_count))) {
        std::fputs("usage: halvm-keys [COUNT]\n"
                   "Prints the key text of each of the next COUNT keys (default 10),\n"
                   "one line each, its bytes in decimal.\n",
                   stderr);
        return 2;
    }
    halvm::Console console;
    halvm::run_program(console, show_keys);
}
