#include "pictures/picture.hpp"

namespace lexin {

std::size_t encoding_bytes(PictureSize size, int channels) {
    // The encoder's own state is a few tables and rows of the small picture.
    constexpr std::size_t encoder_state = 256 * 1024;
    return std::size_t{size.width} * size.height * channels * 4 + encoder_state;
}

std::expected<void, std::string> check_decode_limit(PictureSize size, std::uint64_t bytes_per_pixel) {
    const std::uint64_t bytes = std::uint64_t{size.width} * size.height * bytes_per_pixel;
    if (bytes <= decode_limit_bytes) return {};
    return std::unexpected("a picture of " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                           " pixels exceeds the decoding limit of 512 MiB");
}

}  // namespace lexin
