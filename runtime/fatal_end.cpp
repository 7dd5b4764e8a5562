// The programs' link: nothing in them throws, so they are built without
// exceptions and carry no exception runtime. A fatal run-time error is
// reported where it is raised and the end step follows; neither returns to
// a caller, and the end step's exit does not unwind either.
#include <cstdlib>

#include "runtime/fatal_report.h"
#include "runtime/process.h"

namespace halvm {

namespace {

Console* g_console = nullptr;  // the running program's, once it is started
bool g_reporting = false;

}  // namespace

void run_reporting_errors(Console& console, void (*body)(Console&)) {
    g_console = &console;
    body(console);
}

[[gnu::noinline]] void raise_run_time_error(std::string_view message) {
    const RunTimeError error{message, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))};
    // Before the run there is nothing to report on: as an error nothing
    // catches, it aborts.
    if (g_console == nullptr) std::abort();
    // The report itself met a device error: nowhere left to say it.
    if (g_reporting) g_console->end_program();
    g_reporting = true;
    report_fatal_error(*g_console, error);
}

}  // namespace halvm
