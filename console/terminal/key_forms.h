#pragma once
// The sequence forms terminals send for the PC's keys, one table per form,
// each row naming the terminals that send it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/pc_keys.h"
#include "console/terminal/csi_parser.h"
#include "console/terminal/key_strings.h"
#include "console/terminal/terminal_family.h"

namespace halvm {

// One sequence form and the key it stands for.
struct SequenceRow {
    SequenceIntro intro;
    std::uint8_t final_byte;
    // The parameter that names the key: n of "CSI n ~", 2 of st's
    // "CSI 2 K"; 0 where the final byte alone does.
    std::uint16_t number;
    PcKey key;
    std::uint8_t implied;   // modifier bits the form itself stands for
    std::uint16_t senders;  // sent_by bits
};

// The rows of one form.
struct FormTable {
    std::string_view form;
    std::span<const SequenceRow> rows;
    // Its forms are other keys, or no key, from other terminals: consulted
    // only when $TERM names one of the senders.
    bool only_from_senders;
};

// Every form table, for checks over all of them.
std::span<const FormTable> form_tables();

// "CSI n ~" and rxvt's suffixed "CSI n $", "CSI n ^", "CSI n @": the row for
// n, or null.
const SequenceRow* find_numbered_form(std::uint32_t number);

// Forms told apart by their intro and final byte: cursor and function-key
// letters ("CSI A", "SS3 P"), the application keypad, rxvt's lower-case
// letters, the Linux console's "CSI [ A"; where `family` sends a form that
// is another key elsewhere, its own key (SS3 X). Null if none.
const SequenceRow* find_lettered_form(SequenceIntro intro, std::uint8_t final_byte, TerminalFamily family);

// st's editing commands, which it sends for edit keys out of keypad mode
// ("CSI P" for Delete, "CSI 2 K" for Shift+Delete): the row for a CSI with
// at most the one parameter `param`, when `family` sends them; else null.
const SequenceRow* find_editing_form(std::uint8_t final_byte, std::size_t param_count,
                                     std::uint32_t param, TerminalFamily family);

// A string that one terminal program sends for a key, read as it stands.
struct ProgramKeyString {
    TerminalProgram program;
    std::string_view bytes;
    PcKey key;
    std::uint8_t implied;
};

// Adds to `strings` those that `program` sends.
void add_program_key_strings(KeyStrings& strings, TerminalProgram program);

// kitty's keyboard protocol numbers the keys that type no character with
// private-use code points ("CSI 57361 u" is Print Screen).
struct FunctionalKeyRow {
    std::uint16_t code;
    PcKey key;
    std::uint8_t implied;
};

// The row for a private-use code point, or null.
const FunctionalKeyRow* find_functional_key(char32_t code);

}  // namespace halvm
