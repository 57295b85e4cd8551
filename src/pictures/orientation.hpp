#pragma once

#include <string>

#include "pictures/picture.hpp"

namespace lexin {

// The EXIF orientation (1 to 8) the picture file at `path` states: how its
// stored pixels are turned and mirrored to stand as viewers show it. 1 (as
// stored) when the file states none, or a value outside 1 to 8.
int exif_orientation(const std::string& path);

// The picture turned and mirrored as EXIF orientation `orientation` asks, so
// that it stands as viewers show it; orientations 5 to 8 swap width and height.
Picture upright(Picture picture, int orientation);

}  // namespace lexin
