/*
 * Builds the report of a fatal error in fixed stack buffers, writes it and ends the program. The
 * address becomes an offset from the image start and is set into the report, which is written
 * before any key is asked for.
 */
#include "runtime/fatal_report.h"

#include "runtime/process.h"

namespace halvm {

namespace {

void append_hex4(ShortText<9>& s, unsigned value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    // From the top four bits down: 0x2A3C gives 2, A, 3, C.
    for (int shift = 12; shift >= 0; shift -= 4) s.append({&kDigits[(value >> shift) & 0xF], 1});
}

}  // namespace

ShortText<9> format_error_address(std::uintptr_t where) {
    const std::uintptr_t base = image_start();
    // An address below the image stays as it is, since the unsigned difference would wrap.
    const std::uintptr_t offset = where >= base ? where - base : where;
    ShortText<9> s;
    append_hex4(s, static_cast<unsigned>((offset >> 16) & 0xFFFF));
    s.append(":");
    append_hex4(s, static_cast<unsigned>(offset & 0xFFFF));
    return s;
}

ShortText<96> format_error_report(std::string_view message, std::uintptr_t where) {
    constexpr std::string_view kBlanks = "        ";
    ShortText<96> s;
    s.append("\r\n");
    s.append(message);
    s.append(" in module ");
    // The module's name in eight characters, padded with blanks.
    const std::string_view module = kModuleName.substr(0, 8);
    s.append(module);
    // Five letters of "HALVM" leave three blanks; the cut to eight keeps this start within
    // kBlanks.
    s.append(kBlanks.substr(module.size()));
    s.append(" at address ");
    s.append(format_error_address(where).view());
    s.append("\r\n");
    return s;
}

void report_fatal_error(Console& console, const RunTimeError& error) {
    console.write_stdout(format_error_report(error.message, error.where).view());
    if (!console.stdin_redirected() && !console.stdout_redirected()) {
        console.write_stdout("\r\n");
        console.write_stdout(kHitAnyKey);
        short_pause();
        // Keys typed before or during the pause must not answer the prompt.
        console.keyboard().discard_waiting();
        console.wait_key();
        console.write_stdout("\r\n");
    }
    console.end_program();
}

}  // namespace halvm
