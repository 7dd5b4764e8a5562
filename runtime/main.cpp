#include "app/wait_utility.h"
#include "console/console.h"
#include "runtime/process.h"

int main() {
    static halvm::Console console;
    halvm::run_program(console, [](halvm::Console& c) { halvm::run_wait_utility(c); });
}
