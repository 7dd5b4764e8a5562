#pragma once
// Console input records as the PC's key texts. Pure: a record in, one
// decision out; the keyboard reads the records and acts on the decision.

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
    RecordKind kind = RecordKind::skipped;
    KeyText key;
};

RecordKey record_key(const INPUT_RECORD& record);
RecordKey key_event_key(const KEY_EVENT_RECORD& event);

}  // namespace halvm
