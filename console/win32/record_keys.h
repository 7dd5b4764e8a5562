#pragma once
// Console input records as the PC's key texts: a record in, one decision
// out; the keyboard reads the records and acts on the decision. The one
// thing carried from record to record is whether an Alt code is being typed.

#include <windows.h>

#include "console/key_text.h"

namespace halvm {

enum class RecordKind {
    // Not a key press: a key-up, Shift, Ctrl, Alt or a lock key alone,
    // Ctrl+Break, or an event other than a key. The poll goes on with the
    // next record.
    skipped,
    // A key press the PC has no code for: the poll ends with the empty text.
    dropped,
    key,  // `key` holds the key text
};

struct RecordKey {
    using Status = RecordKind;
    RecordKind kind = RecordKind::skipped;
    KeyText key;
};

// Keypad digits typed while Alt is held: the character that comes with
// Alt's release is then the one they name. Without them it is not a key:
// wine's console puts the letter of Alt+A there when Alt is let go first.
struct AltCode {
    bool digits = false;
};

RecordKey record_key(const INPUT_RECORD& record, AltCode& alt);
RecordKey key_event_key(const KEY_EVENT_RECORD& event, AltCode& alt);

}  // namespace halvm
