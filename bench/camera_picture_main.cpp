// Prints the path of a camera-like picture of KIND, made in /tmp on first
// use, for the benchmarks written in Python.
//
//     camera_picture KIND [WIDTH HEIGHT]
//
// KIND: jpeg, progressive, progressive-420, png or interlaced.
#include <cstdio>
#include <cstdlib>

#include "camera_picture.hpp"

int main(int argc, char** argv) {
    const auto kind = argc > 1 ? bench::picture_kind(argv[1]) : std::nullopt;
    if (!kind || (argc != 2 && argc != 4)) {
        std::fprintf(stderr, "usage: camera_picture jpeg|progressive|progressive-420|png|interlaced [WIDTH HEIGHT]\n");
        return 2;
    }
    const auto width = argc == 4 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 0u;
    const auto height = argc == 4 ? static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 0u;
    std::printf("%s\n", bench::camera_picture(*kind, width, height).c_str());
}
