#include "ordavine/exif.hpp"
