#pragma once

#include "services/picture.hpp"

namespace lexin {

// Resamples `picture` to exactly `size` with a Lanczos filter of window 3,
// one axis at a time (width first) with weights computed once per axis.
// When reducing, the filter widens by the reduction factor so every source
// pixel contributes.
Picture resize_lanczos3(const Picture& picture, PictureSize size);

}  // namespace lexin
