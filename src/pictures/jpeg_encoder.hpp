#pragma once

#include <expected>
#include <string>

#include "pictures/picture.hpp"

namespace lexin {

// Encodes `picture` as a baseline JPEG in memory: the standard quantisation
// tables scaled for `quality` (libjpeg's scaling, which for 75 takes each
// entry to (entry x 50 + 50) / 100 within 1..255), every component sampled at
// full resolution, standard Huffman tables. The error text is libjpeg's own.
std::expected<std::string, std::string> encode_jpeg(const Picture& picture, int quality);

}  // namespace lexin
