#pragma once

#include "pictures/picture.hpp"

namespace lexin {

// The size a picture of `size` is scaled to for the generation service: it
// fits 384 x 384 (small pictures are enlarged). First the box in single
// precision, truncated; then the fit into that box in double precision,
// rounded half away from zero, at least 1. A picture whose box is its own
// size keeps it.
PictureSize thumbnail_size(PictureSize size);

}  // namespace lexin
