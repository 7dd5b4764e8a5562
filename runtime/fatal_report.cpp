#include "runtime/fatal_report.h"

#include "runtime/process.h"

namespace halvm {

namespace {

void append_hex4(std::string& s, unsigned value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) s += kDigits[(value >> shift) & 0xF];
}

}  // namespace

std::string format_error_address(std::uintptr_t where) {
    const std::uintptr_t base = image_start();
    const std::uintptr_t offset = where >= base ? where - base : where;
    std::string s;
    append_hex4(s, static_cast<unsigned>((offset >> 16) & 0xFFFF));
    s += ':';
    append_hex4(s, static_cast<unsigned>(offset & 0xFFFF));
    return s;
}

std::string format_error_report(std::string_view message, std::uintptr_t where) {
    std::string module(kModuleName);
    module.resize(8, ' ');
    std::string s = "\r\n";
    s += message;
    s += " in ";
    s += "module ";
    s += module;
    s += " at address ";
    s += format_error_address(where);
    s += "\r\n";
    return s;
}

void report_fatal_error(Console& console, const RunTimeError& error) {
    console.write_stdout(format_error_report(error.message, error.where));
    if (!console.stdin_redirected() && !console.stdout_redirected()) {
        console.write_stdout("\r\n");
        console.write_stdout(kHitAnyKey);
        short_pause();
        console.keyboard().discard_waiting();
        console.wait_key();
        console.write_stdout("\r\n");
    }
    console.end_program();
}

}  // namespace halvm
