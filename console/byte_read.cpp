/*
 * Maps the outcome of one read to a key, the end of input, a request to poll again, or a run-time
 * error.
 */
#include "console/byte_read.h"

#include "console/run_time_error.h"

namespace halvm {

KeyPoll redirected_key(const ByteRead& read, KeyBytesSink* sink) {
    switch (read.status) {
    case ByteRead::byte:
        // The span points into `read`, so a sink that keeps the byte beyond this call must copy
        // it.
        if (sink != nullptr) sink->key_bytes({&read.value, 1}, KeyText::character(read.value));
        return {KeyText::character(read.value), false};
    case ByteRead::none: return {KeyText::none(), true};
    // A wait cut short: the console catches up and reads again.
    case ByteRead::not_ready:
    case ByteRead::interrupted: return {KeyText::none(), false, true};
    case ByteRead::failed: break;
    }
    const std::string_view device = read_error_message(read.error);
    if (!device.empty()) raise_run_time_error(device);
    return {KeyText::character(0), false};
}

}  // namespace halvm
