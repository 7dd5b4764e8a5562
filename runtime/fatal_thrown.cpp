// The tests' link: a fatal run-time error is thrown as RunTimeError, so
// that a test can catch it where it calls the console; run_program catches
// what a test leaves and ends as the programs do.
#include "runtime/fatal_report.h"
#include "runtime/process.h"

namespace halvm {

[[gnu::noinline]] void raise_run_time_error(std::string_view message) {
    throw RunTimeError{message, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))};
}

void run_reporting_errors(Console& console, void (*body)(Console&)) {
    try {
        body(console);
    } catch (const RunTimeError& error) {
        try {
            report_fatal_error(console, error);
        } catch (const RunTimeError&) {
            // The report itself met a device error: nowhere left to say it.
        }
        console.end_program();
    }
}

}  // namespace halvm
