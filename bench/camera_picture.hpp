#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Camera-like pictures for the benchmarks: a photo's structure (a lit
// gradient, soft shapes, texture at several scales) under sensor noise, so
// that the codecs meet what a camera writes rather than a smooth gradient
// or flat colour. At full size a JPEG is 24 MP, 4:2:2 at quality 92 (about
// 13 MB, as a camera writes it), a PNG 20 MP (about 20 MB); each kind has a
// progressive or interlaced variant. Made in /tmp on first use, never
// committed.
namespace bench {

enum class PictureKind { jpeg, jpeg_progressive, jpeg_progressive_420, png, png_interlaced };

// The kind named "jpeg", "progressive", "progressive-420", "png" or "interlaced".
std::optional<PictureKind> picture_kind(std::string_view name);
const char* kind_name(PictureKind kind);
bool is_jpeg(PictureKind kind);

// A picture of `kind` at its full size, or at `width` x `height` when given
// (a small one stands for a process's start-up alone). Returns its path.
std::string camera_picture(PictureKind kind, std::uint32_t width = 0, std::uint32_t height = 0);

}  // namespace bench
