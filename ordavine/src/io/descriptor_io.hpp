#pragma once
// Writing to an open descriptor until every byte is taken.
#include <cstdint>
#include <expected>
#include <span>

#include "ordavine/errors.hpp"

namespace ordavine {

std::expected<void, IoError> write_all(int descriptor, std::span<const std::uint8_t> bytes);

}  // namespace ordavine
