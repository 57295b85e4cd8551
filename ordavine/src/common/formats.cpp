/*
 * Takes the last component of a path, cuts out its extension and maps that to a format, without
 * touching the file system. detect_format adds the error for names that lead to no format, while
 * format_of_extension just returns nothing.
 */
#include "ordavine/formats.hpp"

#include <optional>

#include "ordavine/text.hpp"
#include "ordavine/utf8.hpp"

namespace ordavine {
namespace {

// The last normal component of a path: "." components and empty ones from
// repeated or trailing slashes do not count; a last ".." means there is none.
std::optional<std::string_view> file_name(std::string_view path) {
  std::optional<std::string_view> last;
  std::size_t start = 0;
  // Running up to and including path.size() handles the piece after the last slash, even an empty
  // one. "a/b.png/" yields "a", "b.png" and an empty piece, so "b.png" stays the last.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") last = part;
    start = slash + 1;
  }
  if (last && *last == "..") return std::nullopt;
  return last;
}

std::optional<std::string_view> extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A leading dot alone starts no extension, so ".png" has none, while "a." has an empty one and
  // "a.b.png" has "png".
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace

std::optional<ImageFormat> format_of_extension(std::string_view extension) {
  // lower_case expects valid UTF-8, so this check has to come first.
  if (!is_valid_utf8(extension)) return std::nullopt;
  const std::string lowered = lower_case(extension);
  if (lowered == "jpg" || lowered == "jpeg") return ImageFormat::Jpeg;
  if (lowered == "png") return ImageFormat::Png;
  return std::nullopt;
}

std::string_view media_type_of(std::optional<ImageFormat> format) {
  if (!format) return "application/octet-stream";
  return *format == ImageFormat::Png ? "image/png" : "image/jpeg";
}

Result<ImageFormat> detect_format(std::string_view path) {
  const auto name = file_name(path);
  const auto ext = name ? extension(*name) : std::nullopt;
  // Text that is not UTF-8 is reported as "unknown" and never reaches lower_case below.
  if (!ext || !is_valid_utf8(*ext)) return std::unexpected(MetadataError::UnsupportedFormat("unknown"));
  if (const auto format = format_of_extension(*ext)) return *format;
  return std::unexpected(MetadataError::UnsupportedFormat(lower_case(*ext)));
}

}  // namespace ordavine
