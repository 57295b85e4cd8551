/*
 * Flushes both standard streams by hand, then ends through _Exit, which runs no destructors or
 * atexit handlers.
 */
#include "runtime/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace lexin::runtime {

void fatal(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::fflush(stdout);
    std::_Exit(1);
}

}  // namespace lexin::runtime
