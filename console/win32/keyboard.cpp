#include "console/win32/keyboard.h"

#include "console/win32/record_keys.h"
#include "console/win32/streams.h"

namespace halvm {

namespace {

// Keys as records: no Ctrl+C handling, no line editing, no echo, and no VT
// sequences in place of the keys' own records.
constexpr DWORD kCookedInput =
    ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;

}  // namespace

void Keyboard::start(HANDLE h) {
    h_ = h;
    console_ = h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &found_mode_);
    if (!console_) return;
    in_key_mode_ = ::SetConsoleMode(h, found_mode_ & ~kCookedInput) != 0;
}

void Keyboard::restore() {
    if (!console_ || !in_key_mode_) return;
    ::SetConsoleMode(h_, found_mode_);
    in_key_mode_ = false;
}

void Keyboard::discard_waiting() {
    repeats_left_ = 0;
    if (console_) ::FlushConsoleInputBuffer(h_);
}

bool Keyboard::poll_key(KeyPoll& got) {
    got = console_ ? poll_console() : poll_redirected();
    return !got.nothing();
}

void Keyboard::tell_sink(const KEY_EVENT_RECORD& e, const KeyText& key) {
    record_bytes_[0] = static_cast<std::uint8_t>(e.wVirtualKeyCode);
    record_bytes_[1] = static_cast<std::uint8_t>(e.uChar.AsciiChar);
    record_bytes_[2] = static_cast<std::uint8_t>(e.dwControlKeyState);
    record_bytes_[3] = static_cast<std::uint8_t>(e.dwControlKeyState >> 8);
    sink_->key_bytes(record_bytes_, key);
}

// Peek first: a read only ever takes a record that is there, so it never
// waits, and it takes one record at a time.
KeyPoll Keyboard::poll_console() {
    if (repeats_left_ > 0) {
        --repeats_left_;
        if (sink_ != nullptr) sink_->key_bytes(record_bytes_, repeated_);
        return {repeated_, false};
    }
    for (;;) {
        INPUT_RECORD record{};
        DWORD n = 0;
        if (!::PeekConsoleInputA(h_, &record, 1, &n)) return {KeyText::none(), true};
        if (n == 0) return {};
        if (!::ReadConsoleInputA(h_, &record, 1, &n)) return {KeyText::none(), true};
        const RecordKey k = record_key(record, alt_code_);
        if (k.kind == RecordKind::skipped) continue;
        if (sink_ != nullptr) tell_sink(record.Event.KeyEvent, k.key);
        if (k.kind == RecordKind::key && record.Event.KeyEvent.wRepeatCount > 1) {
            repeated_ = k.key;
            repeats_left_ = static_cast<WORD>(record.Event.KeyEvent.wRepeatCount - 1);
        }
        return {k.key, false};
    }
}

}  // namespace halvm
