/*
 * Caps the opening size by the room, then the least size by that result.
 */
#include "shell/rules/window_size.hpp"

#include <algorithm>

namespace lexin::shell {

WindowSizes fit_window(WindowSizes configured, Size room) {
    // A room of 0 or less counts as 1, so the room never pulls a side below 1.
    const Size first{std::min(configured.first.width, std::max(room.width, 1)),
                     std::min(configured.first.height, std::max(room.height, 1))};
    return {first, {std::min(configured.least.width, first.width), std::min(configured.least.height, first.height)}};
}

}  // namespace lexin::shell
