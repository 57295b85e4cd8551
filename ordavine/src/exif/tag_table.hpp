#pragma once
// The EXIF and TIFF tags the codec knows by name, and how the writer encodes each.
#include <cstdint>
#include <optional>
#include <string_view>

namespace ordavine::exif {

enum class TagForm : std::uint8_t { Long, Short, Rational, Version, UserComment, Ascii };

struct TagRow {
  std::uint16_t tag;
  std::string_view name;
  TagForm form;
};

// The name the reader enters a tag under: "Unknown" when the table lacks it.
std::string_view tag_name(std::uint16_t tag);

// The writer's row for a name; "ISO" is accepted as ISOSpeedRatings.
std::optional<TagRow> row_for_name(std::string_view name);

constexpr std::uint16_t kExifPointer = 0x8769;
constexpr std::uint16_t kGpsPointer = 0x8825;
constexpr std::uint16_t kInteropPointer = 0xA005;
constexpr std::uint16_t kUserComment = 0x9286;
constexpr std::uint16_t kMakerNote = 0x927C;

// Tags in this range live in the EXIF IFD, all others in IFD0.
constexpr bool belongs_to_exif_ifd(std::uint16_t tag) { return tag >= 0x829A && tag <= 0xA420; }

}  // namespace ordavine::exif
