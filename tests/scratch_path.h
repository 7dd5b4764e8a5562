#pragma once
// Where a test makes its scratch files: under $TMPDIR when it is set, so
// that runs side by side (make test-repeat gives each its own) keep apart
// and whatever a killed run leaves behind goes with its directory.

#include <cstdlib>
#include <string>
#include <string_view>

namespace halvm::test {

// A mkstemp()/mkdtemp() template for a file or directory called `name`.
inline std::string scratch_template(std::string_view name) {
    const char* dir = std::getenv("TMPDIR");
    std::string t = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    t += '/';
    t += name;
    t += "-XXXXXX";
    return t;
}

}  // namespace halvm::test
