#pragma once

namespace lexin::shell {

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// The window's sizes on a screen.
struct WindowSizes {
    Size first;  // the size it opens at
    Size least;  // the smallest its edges can be dragged to
    bool operator==(const WindowSizes&) const = default;
};

// The configured sizes where `room` (the monitor's work area less the
// window's frame) holds the first size. Where it does not, the window must
// still fit a laptop's screen, or its header and dialog buttons lie off it:
// the first size shrinks to the room, side by side, and the least size to the
// first.
WindowSizes fit_window(WindowSizes configured, Size room);

}  // namespace lexin::shell
