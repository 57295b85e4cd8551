#include "generation/diagnostics.hpp"

#include <cstdio>
#include <string>

namespace lexin {

// Standard error, so that tools whose standard output carries replies
// (command-runner) stay readable.
void debug_line(std::string_view line) {
    std::string whole(line);
    whole += '\n';
    std::fwrite(whole.data(), 1, whole.size(), stderr);
}

}  // namespace lexin
