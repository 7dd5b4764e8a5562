#pragma once
// The keyboard side of the console on Win32: the console's input buffer
// held without processed, line and echo input while the program runs, and
// read one record at a time without waiting.

#include <windows.h>

#include <cstdint>

#include "console/key_bytes.h"
#include "console/key_text.h"
#include "console/win32/record_keys.h"
#include "console/win32/streams.h"

namespace halvm {

class Keyboard {
public:
    // Decides once whether `h` is a console input buffer (GetConsoleMode
    // succeeds on it). If it is, notes its mode and switches to key mode:
    // Ctrl+C is a key record, nothing is echoed or held for a line. Nothing
    // waiting is discarded.
    void start(HANDLE h);
    bool redirected() const { return !console_; }

    // On the console: never waits; removes records up to and including the
    // one key taken, and no record behind it.
    // Redirected: waits for one byte; a byte, whatever its value, is a key.
    // False when it found nothing; otherwise `got` says what came of it.
    bool poll_key(KeyPoll& got);

    // Whether a poll must find a record before it can give a key: on the
    // console, no press of a repeated key is left. A redirected poll waits
    // for its byte itself.
    bool needs_input() const { return console_ && repeats_left_ == 0; }
    HANDLE handle() const { return h_; }

    // Throws away every record waiting in the input buffer.
    void discard_waiting();

    // Puts back the mode noted at start. Safe to call twice.
    void restore();

    // Tells `sink` (null: no one) what made every key taken from now on: a
    // record as four bytes, its virtual key, its character and its control
    // key state's two low bytes; a redirected byte as itself.
    void set_key_bytes_sink(KeyBytesSink* sink) { sink_ = sink; }

private:
    KeyPoll poll_console();
    KeyPoll poll_redirected() { return redirected_key(read_handle_byte(h_), sink_); }
    void tell_sink(const KEY_EVENT_RECORD& e, const KeyText& key);

    HANDLE h_ = nullptr;
    // A record may stand for a key held down and repeated: the presses
    // after the one taken, for the next polls.
    KeyText repeated_;
    WORD repeats_left_ = 0;
    AltCode alt_code_;
    KeyBytesSink* sink_ = nullptr;
    std::uint8_t record_bytes_[4]{};  // the last key's record, for the sink
    bool console_ = false;
    bool in_key_mode_ = false;
    DWORD found_mode_ = 0;
};

}  // namespace halvm
