// Draws two lines, then places the cursor one row below a 25-row screen:
// the run-time error 5 report can be checked from outside.

#include "console/console.h"
#include "runtime/process.h"

namespace {

void probe(halvm::Console& console) {
    console.clear_screen();
    console.write_line("cursor probe");
    console.write_line("row 26 next");
    console.move_cursor(26, 1);
    console.write_line("never written");
}

}  // namespace

int main() {
    static halvm::Console console;
    halvm::run_program(console, probe);
}
