// The fatal-error report byte for byte, its code address, and the text
// the NO87 entry echoes.

#include "runtime/fatal_report.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/process.h"

extern "C" char __executable_start;  // where the report's addresses count from

namespace halvm {
namespace {

std::uintptr_t image(std::uintptr_t offset) {
    return reinterpret_cast<std::uintptr_t>(&__executable_start) + offset;
}

TEST(FatalReportTest, AddressIsTwoGroupsOfFourUpperCaseHexDigits) {
    struct Case {
        std::uintptr_t offset;
        const char* want;
    };
    std::vector<Case> cases = {
        {0x0, "0000:0000"},
        {0x12A3C, "0001:2A3C"},
        {0xBEEF, "0000:BEEF"},
        {0xABCDEF, "00AB:CDEF"},
        {0xFFFF, "0000:FFFF"},
        {0x10000, "0001:0000"},
        {0x0FFFFFFF, "0FFF:FFFF"},
    };
    // On a 32-bit machine no address lies that far past the image start:
    // the sum wraps round.
    if constexpr (sizeof(std::uintptr_t) > 4) cases.push_back({0xFFFFFFFF, "FFFF:FFFF"});
    for (const Case& c : cases) EXPECT_EQ(format_error_address(image(c.offset)).view(), c.want) << c.want;
}

TEST(FatalReportTest, AddressOfARealFunctionHasTheForm) {
    const auto where = reinterpret_cast<std::uintptr_t>(&format_error_address);
    const std::string a(format_error_address(where).view());
    ASSERT_EQ(a.size(), 9u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i == 4)
            EXPECT_EQ(a[i], ':');
        else
            EXPECT_TRUE((a[i] >= '0' && a[i] <= '9') || (a[i] >= 'A' && a[i] <= 'F')) << a;
    }
}

TEST(FatalReportTest, ReportByteForByte) {
    EXPECT_EQ(format_error_report("Illegal function call", image(0x12A3C)).view(),
              "\r\nIllegal function call in module HALVM    at address 0001:2A3C\r\n");
    EXPECT_EQ(format_error_report("Disk not ready", image(0xBEEF)).view(),
              "\r\nDisk not ready in module HALVM    at address 0000:BEEF\r\n");
    EXPECT_EQ(format_error_report("Device I/O error", image(0xFACE0)).view(),
              "\r\nDevice I/O error in module HALVM    at address 000F:ACE0\r\n");
}

TEST(FatalReportTest, ModuleNameIsPaddedToEightCharacters) {
    const std::string r(format_error_report("Device fault", image(0)).view());
    const std::string::size_type at = r.find("module ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(r.substr(at + 7, 8), "HALVM   ");
    EXPECT_EQ(r.substr(at + 15, 12), " at address ");
}

TEST(No87EchoTest, ValueWithLeadingBlanksSkipped) {
    struct Case {
        const char* value;  // nullptr: no NO87 entry
        const char* want;
    };
    const Case cases[] = {
        {nullptr, ""},
        {"", ""},
        {"   ", ""},
        {"  x", "x"},
        {"x y ", "x y "},  // inner and trailing blanks are part of the value
        {"\tz", "z"},      // a tab counts as a blank
        {" \t ", ""},
        {"=1", "=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(no87_echo_text(c.value), c.want) << (c.value ? c.value : "(unset)");
}

std::string shown_on_terminal(std::string_view text, bool utf8) {
    std::string shown(text.size(), '\0');
    shown.resize(no87_shown_on_terminal(text, utf8, shown.data()));
    return shown;
}

// On a terminal no byte of the value may act as a control: C0, DEL, and C1
// whether it comes as a UTF-8 character or as a raw byte.
TEST(No87EchoTest, ControlCharactersAreShownAsQuestionMarks) {
    struct Case {
        std::string_view value;
        bool utf8;
        std::string_view shown;
    };
    const Case cases[] = {
        {"plain text",             true,   "plain text"},
        {"a\x1b[2Jb",              true,   "a?[2Jb"},
        {"\x07\x7f\t",             false,  "???"},
        {"\xc2\x9b" "4h",          true,   "?4h"},       // CSI as a character: insert mode
        {"\xc2\x80\xc2\x9f",       true,   "??"},        // the first and last C1
        {"\xc2\xa0\xc3\xa9\xe2\x82\xac", true, "\xc2\xa0\xc3\xa9\xe2\x82\xac"},  // printable: kept
        {"\x9b" "4h",              true,   "?4h"},       // a raw C1 byte, no part of a character
        {"\xe2\x9b\x84",           true,   "\xe2\x9b\x84"},  // 0x9B inside a character: kept
        {"\xc3" "x",               true,   "\xc3" "x"},   // a cut character that is no control
        {"\x9b" "4h\x85",          false,  "?4h?"},
        {"\xc2\x9b",               false,  "\xc2?"},     // another locale: bytes, one by one
        {"\xa0\xe9",               false,  "\xa0\xe9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown_on_terminal(c.value, c.utf8), c.shown)
            << testing::PrintToString(std::string(c.value)) << (c.utf8 ? " in UTF-8" : "");
}

}  // namespace
}  // namespace halvm
