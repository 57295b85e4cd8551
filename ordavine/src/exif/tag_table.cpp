/*
 * Two linear lookups over one constant table: from a tag number to a name for reading, and from a
 * name to a full row for writing. The rows stand in ascending tag order with no tag or name
 * repeated, so the first match is the sole match. Names point at string literals, so the views
 * handed out stay valid for the whole run. A tag and its name translate back and forth through the
 * same row, except for the extra spelling "ISO", which works for writing alone.
 */
#include "exif/tag_table.hpp"

#include <array>

namespace ordavine::exif {
namespace {

using F = TagForm;

// XResolution and YResolution are RATIONAL, as TIFF requires: readers take an
// ASCII "350" there for something else (exiv2 reads it as 51).
constexpr std::array<TagRow, 77> kRows{{
    {0x0100, "ImageWidth", F::Long},
    {0x0101, "ImageHeight", F::Long},
    {0x0102, "BitsPerSample", F::Ascii},
    {0x0103, "Compression", F::Ascii},
    {0x0106, "PhotometricInterpretation", F::Ascii},
    {0x010F, "Make", F::Ascii},
    {0x0110, "Model", F::Ascii},
    {0x0112, "Orientation", F::Short},
    {0x011A, "XResolution", F::Rational},
    {0x011B, "YResolution", F::Rational},
    {0x0128, "ResolutionUnit", F::Short},
    {0x0131, "Software", F::Ascii},
    {0x0132, "DateTime", F::Ascii},
    {0x013B, "Artist", F::Ascii},
    {0x013E, "WhitePoint", F::Ascii},
    {0x013F, "PrimaryChromaticities", F::Ascii},
    {0x0211, "YCbCrCoefficients", F::Ascii},
    {0x0212, "YCbCrSubSampling", F::Ascii},
    {0x0213, "YCbCrPositioning", F::Ascii},
    {0x0214, "ReferenceBlackWhite", F::Ascii},
    {0x8298, "Copyright", F::Ascii},
    {0x829A, "ExposureTime", F::Rational},
    {0x829D, "FNumber", F::Rational},
    {0x8822, "ExposureProgram", F::Short},
    {0x8824, "SpectralSensitivity", F::Ascii},
    {0x8827, "ISOSpeedRatings", F::Short},
    {0x8828, "OECF", F::Ascii},
    {0x9000, "ExifVersion", F::Version},
    {0x9003, "DateTimeOriginal", F::Ascii},
    {0x9004, "DateTimeDigitized", F::Ascii},
    {0x9101, "ComponentsConfiguration", F::Ascii},
    {0x9102, "CompressedBitsPerPixel", F::Ascii},
    {0x9201, "ShutterSpeedValue", F::Ascii},
    {0x9202, "ApertureValue", F::Ascii},
    {0x9203, "BrightnessValue", F::Ascii},
    {0x9204, "ExposureBiasValue", F::Ascii},
    {0x9205, "MaxApertureValue", F::Ascii},
    {0x9206, "SubjectDistance", F::Ascii},
    {0x9207, "MeteringMode", F::Short},
    {0x9208, "LightSource", F::Short},
    {0x9209, "Flash", F::Short},
    {0x920A, "FocalLength", F::Rational},
    {0x9214, "SubjectArea", F::Ascii},
    {0x927C, "MakerNote", F::Ascii},
    {0x9286, "UserComment", F::UserComment},
    {0x9290, "SubsecTime", F::Ascii},
    {0x9291, "SubsecTimeOriginal", F::Ascii},
    {0x9292, "SubsecTimeDigitized", F::Ascii},
    {0xA000, "FlashpixVersion", F::Version},
    {0xA001, "ColorSpace", F::Short},
    {0xA002, "PixelXDimension", F::Ascii},
    {0xA003, "PixelYDimension", F::Ascii},
    {0xA004, "RelatedSoundFile", F::Ascii},
    {0xA20B, "FlashEnergy", F::Ascii},
    {0xA20C, "SpatialFrequencyResponse", F::Ascii},
    {0xA20E, "FocalPlaneXResolution", F::Ascii},
    {0xA20F, "FocalPlaneYResolution", F::Ascii},
    {0xA210, "FocalPlaneResolutionUnit", F::Ascii},
    {0xA214, "SubjectLocation", F::Ascii},
    {0xA215, "ExposureIndex", F::Ascii},
    {0xA217, "SensingMethod", F::Ascii},
    {0xA300, "FileSource", F::Ascii},
    {0xA301, "SceneType", F::Ascii},
    {0xA302, "CFAPattern", F::Ascii},
    {0xA401, "CustomRendered", F::Short},
    {0xA402, "ExposureMode", F::Short},
    {0xA403, "WhiteBalance", F::Short},
    {0xA404, "DigitalZoomRatio", F::Ascii},
    {0xA405, "FocalLengthIn35mmFilm", F::Short},
    {0xA406, "SceneCaptureType", F::Short},
    {0xA407, "GainControl", F::Short},
    {0xA408, "Contrast", F::Short},
    {0xA409, "Saturation", F::Short},
    {0xA40A, "Sharpness", F::Short},
    {0xA40B, "DeviceSettingDescription", F::Ascii},
    {0xA40C, "SubjectDistanceRange", F::Short},
    {0xA420, "ImageUniqueID", F::Ascii},
}};

}  // namespace

// Nothing here relies on the rows being sorted, since the scan runs until it meets an equal tag.
// For example, 0x0112 gives "Orientation".
std::string_view tag_name(std::uint16_t tag) {
  for (const TagRow& row : kRows) {
    if (row.tag == tag) return row.name;
  }
  // Tags without a row all share this one name, so the number can't be recovered from it. The
  // pointer tags 0x8769 and 0x8825 have no row and end up here too.
  return "Unknown";
}

// Matching is exact and case-sensitive: "Orientation" finds tag 0x0112 with the Short form, while
// "orientation" finds nothing. The row is returned by value, so a caller may change its copy.
std::optional<TagRow> row_for_name(std::string_view name) {
  // "ISO" has no row of its own, so it must be caught before the scan. The row made here keeps the
  // caller's spelling but has the tag and form of ISOSpeedRatings; tag_name(0x8827) still answers
  // "ISOSpeedRatings".
  if (name == "ISO") return TagRow{0x8827, "ISO", F::Short};
  for (const TagRow& row : kRows) {
    if (row.name == name) return row;
  }
  // "Unknown" also ends here, since it is no row's name: an entry listed under that name has no
  // tag to be written to.
  return std::nullopt;
}

}  // namespace ordavine::exif
