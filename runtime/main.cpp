#include "app/wait_utility.h"
#include "console/console.h"
#include "runtime/process.h"

int main() {
    // run_program ends the process and never returns, so the console lives
    // to the end and nothing is registered to destroy it at exit.
    halvm::Console console;
    halvm::run_program(console, [](halvm::Console& c) { halvm::run_wait_utility(c); });
}
