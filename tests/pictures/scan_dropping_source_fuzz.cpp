// Any bytes as a JPEG decoded at 1/8 through the scan-dropping source must
// end without a fault. The first byte sets the source's buffer size, so that
// markers, fill bytes and scan headers fall across refills everywhere.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "pictures/jpeg_error_trap.hpp"
#include "pictures/scan_dropping_source.hpp"

namespace {

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct Decode {
    explicit Decode(std::FILE* file, std::size_t buffer_bytes) : source(file, buffer_bytes) {}
    jpeg_decompress_struct codec{};
    lexin::JpegErrorTrap trap;
    lexin::ScanDroppingSource source;
    std::vector<std::uint8_t> row;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    std::unique_ptr<std::FILE, CloseFile> file(fmemopen(bytes.data(), bytes.size(), "rb"));
    auto state = std::make_unique<Decode>(file.get(), std::size_t{data[0]} + 1);
    jpeg_decompress_struct& codec = state->codec;
    codec.err = state->trap.install();
    if (setjmp(state->trap.jump)) {
        jpeg_destroy_decompress(&codec);
        return 0;
    }
    jpeg_create_decompress(&codec);
    codec.mem->max_memory_to_use = 64l * 1024 * 1024;
    state->source.attach(codec);
    jpeg_read_header(&codec, TRUE);
    if (std::uint64_t{codec.image_width} * codec.image_height > 4096 * 4096) {
        jpeg_destroy_decompress(&codec);
        return 0;
    }
    codec.scale_denom = 8;
    jpeg_calc_output_dimensions(&codec);
    state->source.drop_unread_ac_scans(codec);
    jpeg_start_decompress(&codec);
    state->row.resize(std::size_t{codec.output_width} * codec.output_components);
    while (codec.output_scanline < codec.output_height) {
        JSAMPROW row = state->row.data();
        jpeg_read_scanlines(&codec, &row, 1);
    }
    jpeg_finish_decompress(&codec);
    jpeg_destroy_decompress(&codec);
    return 0;
}
