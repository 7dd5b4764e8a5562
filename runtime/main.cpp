#include "app/wait_utility.h"
#include "console/console.h"
#include "runtime/process.h"

namespace {

// Lives until exit, which the end step calls; made before main, so that
// main holds no guard for it.
halvm::Console g_console;

}  // namespace

int main() {
    halvm::run_program(g_console, [](halvm::Console& c) { halvm::run_wait_utility(c); });
}
