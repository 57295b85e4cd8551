/*
 * Holds what the page is permitted: a fixed table of service calls, and a test of the addresses
 * its window may show. A call that matches no entry in all three fields is refused.
 */
#include "shell/rules/page_access.hpp"

#include <array>
#include <utility>

namespace lexin::shell {

namespace {

struct Grant {
    std::string_view owner;
    std::string_view command;
    std::string_view window;
};

constexpr std::array<Grant, 3> grants{{
    {"event", "listen", "main"},
    {"event", "unlisten", "main"},
    {"shell", "open", "main"},
}};

}  // namespace

bool page_may_call(std::string_view window_label, std::string_view owner, std::string_view command) {
    for (const Grant& grant : grants)
        if (grant.owner == owner && grant.command == command && grant.window == window_label) return true;
    return false;
}

bool navigation_allowed(std::string_view uri) {
    if (!uri.starts_with(page_origin)) return false;
    // The prefix alone would also accept a longer host such as "localhostile", so the origin must
    // be followed by a slash or nothing.
    std::string_view rest = uri.substr(page_origin.size());
    return rest.empty() || rest.front() == '/';
}

}  // namespace lexin::shell
