// The console's operations that are the same on every system; each
// system's steps of them are in its own folder (System).
#include "console/console.h"

#include <cstdlib>

#include "console/run_time_error.h"

namespace halvm {

Console::~Console() { system_.forget(*this); }

// Standard output is the display when it is the system's screen; the
// screen drawn through the model only then, and when the display draws at
// all (a terminal that cannot place the cursor, a screen buffer with no
// display, still take the texts as lines). Draws nothing.
void Console::start(ConsoleStreams streams) {
    const DrawingHeld held;
    streams_ = system_.standard_streams(streams);
    stdout_is_display_ = system_.is_display(streams_.out);
    const DisplayStart shown = system_.start_display(display_, streams_, stdout_is_display_);
    target_ = stdout_is_display_ && shown.drawn ? TextTarget::display : TextTarget::lines;
    model_.emplace(ScreenModel::accepted_rows(shown.rows), ScreenModel::accepted_cols(shown.cols));
    line_.reserve(256);
    system_.start_keyboard(*this, keyboard_, display_, streams_);
}

void Console::clear_screen() {
    const DrawingHeld held;
    model_->clear();
    display_.present(*model_);
}

void Console::raise_off_screen() { raise_run_time_error(kIllegalFunctionCall); }

// A line as bytes plus CR LF, into line_ (reused).
void Console::write_line_as_bytes(std::string_view text) {
    const std::string_view bytes = line_.make(text, "\r\n");
    const auto err = write_stream(streams_.out, bytes.data(), bytes.size());
    if (err == 0) return;
    if (stdout_is_display_ && !kScreenWriteFailuresRaised) return;
    const std::string_view device = write_error_message(err);
    if (!device.empty()) raise_run_time_error(device);
    // An ordinary failure (a full disk, a reader gone): the bytes are lost.
}

// Input that ended ends the program; a poll that a signal broke is polled
// again once the console has caught up.
KeyText Console::poll_key_rest(KeyPoll k) {
    for (;;) {
        if (k.input_ended) end_program();
        if (!k.interrupted) return k.key;
        catch_up();
        k = {};
        keyboard_.poll_key(k);
    }
}

// A poll that gives nothing sleeps only when the keyboard needs more input
// for a key: a key dropped may leave a whole one kept.
KeyPoll Console::wait_key() {
    for (;;) {
        catch_up();
        KeyPoll k;
        if (keyboard_.poll_key(k) && (!k.key.empty() || k.input_ended)) return k;
        if (keyboard_.needs_input() && !system_.wait_for_input(keyboard_)) return {KeyText::none(), true};
    }
}

void Console::end_program() {
    hand_back();
    std::exit(0);
}

bool Console::write_stdout(std::string_view bytes) {
    if (target_ != TextTarget::display || display_.awaits_first_operation())
        return write_stream(streams_.out, bytes.data(), bytes.size()) == 0;
    const DrawingHeld held;
    model_->write_output(bytes);
    display_.present(*model_);
    return true;  // the display cannot fail
}

}  // namespace halvm
