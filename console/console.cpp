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
    const DisplayStart shown = system_.start_display(*this);
    target_ = stdout_is_display_ && shown.drawn ? TextTarget::display : TextTarget::lines;
    model_.emplace(ScreenModel::accepted_rows(shown.rows), ScreenModel::accepted_cols(shown.cols));
    line_.reserve(256);
    system_.start_keyboard(*this);
}

void Console::present() {
    const DrawingHeld held;
    display_.present(*model_);
}

void Console::clear_screen() {
    model_->clear();
    present();
}

// The cursor is hidden: placing it is carried by the next drawing, or by
// the end step. Only a first screen operation sends anything here (the
// hidden cursor, the colour).
void Console::move_cursor_to_new_place(int row, int col) {
    if (!model_->move_cursor(row, col)) raise_run_time_error(kIllegalFunctionCall);
    if (display_.awaits_first_operation())
        present();
    else
        display_.cursor_placed(*model_);
}

namespace {

// A line as bytes plus CR LF, into `line` (reused). Kept out of
// write_line: the display's path is a marker frame every tenth tick, and
// this one's string and error handling would give it a longer start.
template <class Stream>
[[gnu::noinline]] void write_line_as_bytes(Stream out, LineBuffer& line, std::string_view text, bool out_is_display) {
    const std::string_view bytes = line.make(text, "\r\n");
    const auto err = write_stream(out, bytes.data(), bytes.size());
    if (err == 0) return;
    if (out_is_display && !kScreenWriteFailuresRaised) return;
    const std::string_view device = write_error_message(err);
    if (!device.empty()) raise_run_time_error(device);
    // An ordinary failure (a full disk, a reader gone): the bytes are lost.
}

}  // namespace

void Console::write_line_rest(std::string_view text) {
    if (target_ != TextTarget::display) {
        write_line_as_bytes(streams_.out, line_, text, stdout_is_display_);
        return;
    }
    model_->write_line(text);
    present();
}

// Input that ended ends the program; a poll that a signal broke is polled
// again once the console has caught up.
KeyText Console::poll_key_rest(KeyPoll k) {
    for (;;) {
        if (k.input_ended()) end_program();
        if (!k.interrupted()) return k.key();
        catch_up();
        k = keyboard_.poll_key();
    }
}

KeyPoll Console::wait_key() {
    for (;;) {
        const KeyPoll k = keyboard_.wait_key();
        if (!k.interrupted()) return k;
        catch_up();
    }
}

void Console::end_program() {
    hand_back();
    std::exit(0);
}

bool Console::write_stdout(std::string_view bytes) {
    if (target_ != TextTarget::display || display_.awaits_first_operation())
        return write_stream(streams_.out, bytes.data(), bytes.size()) == 0;
    model_->write_output(bytes);
    present();
    return true;  // the display cannot fail
}

}  // namespace halvm
