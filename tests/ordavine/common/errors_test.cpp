/*
 * Pins the texts that users and callers see for metadata errors, and the decisions made from a
 * system error or a file name. map_open_error turns a failed open into the fitting error,
 * detect_format finds the image format of a path, and format_of_extension does so for a bare
 * extension. None of the cases opens a file.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "ordavine/errors.hpp"
#include "ordavine/formats.hpp"

namespace ordavine {
namespace {

TEST(MetadataErrorTest, DisplayTexts) {
  // Marker numbers are padded to four hexadecimal digits, so 0xE1 shows as 0x00E1. The UTF-8
  // errors carry the bytes, the index of the first bad one and the length of the bad sequence. In
  // both, 0x61 is valid and the fault is at index 1: 0xFF can never occur in UTF-8, while 0xE2
  // 0x82 begins a three-byte character that ends too soon, which is shown by a length of nullopt.
  const std::pair<MetadataError, std::string> cases[] = {
      {MetadataError::Io(IoError::from_errno(ENOENT)), "IO error: No such file or directory (os error 2)"},
      {MetadataError::Io(IoError::unexpected_eof()), "IO error: failed to fill whole buffer"},
      {MetadataError::FileLocked("/p"), "[ERR001] File locked: /p"},
      {MetadataError::FileCorrupted("/p"), "[ERR002] File corrupted: /p"},
      {MetadataError::PermissionDenied("/p"), "[ERR003] Permission denied: /p"},
      {MetadataError::FileNotFound("/p"), "[ERR004] File not found: /p"},
      {MetadataError::InvalidJpeg("Missing SOI marker"), "[ERR101] Invalid JPEG format: Missing SOI marker"},
      {MetadataError::InvalidPng("Invalid PNG signature"), "[ERR102] Invalid PNG format: Invalid PNG signature"},
      {MetadataError::UnsupportedFormat("gif"), "[ERR103] Unsupported format: gif"},
      {MetadataError::InvalidExif("Data too short"), "[ERR201] Invalid EXIF data: Data too short"},
      {MetadataError::InvalidXmp("x"), "[ERR202] Invalid XMP data: x"},
      {MetadataError::InvalidIptc("x"), "[ERR203] Invalid IPTC data: x"},
      {MetadataError::MarkerNotFound(0xFFD8), "[ERR301] Marker not found: 0xFFD8"},
      {MetadataError::MarkerNotFound(0xE1), "[ERR301] Marker not found: 0x00E1"},
      {MetadataError::SegmentTooLarge(70000), "[ERR302] Segment too large: 70000 bytes"},
      {MetadataError::Utf8Decode({{0x61, 0xFF}, 1, 1}), "[ERR401] UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 1"},
      {MetadataError::Utf8Decode({{0x61, 0xE2, 0x82}, 1, std::nullopt}),
       "[ERR401] UTF-8 decode error: incomplete utf-8 byte sequence from index 1"},
      {MetadataError::Parse("Decompression error: bad"), "[ERR402] Parse error: Decompression error: bad"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.text(), text);
}

TEST(MapOpenErrorTest, ChoosesTheVariantByTheSystemError) {
  EXPECT_EQ(map_open_error(IoError::from_errno(ENOENT), "/a/b.jpg").text(), "[ERR004] File not found: /a/b.jpg");
  EXPECT_EQ(map_open_error(IoError::from_errno(EACCES), "/a/b.jpg").text(), "[ERR003] Permission denied: /a/b.jpg");
  EXPECT_EQ(map_open_error(IoError::from_errno(EPERM), "/a/b.jpg").text(), "[ERR003] Permission denied: /a/b.jpg");
  // The error number is 0 here, so only the word Locked in the message can lead to FileLocked.
  EXPECT_EQ(map_open_error(IoError{0, "resource Locked by peer"}, "/a/b.jpg").text(), "[ERR001] File locked: /a/b.jpg");
  // A system error without a variant of its own stays a plain IO error and does not name the path.
  EXPECT_EQ(map_open_error(IoError::from_errno(EISDIR), "/a/b.jpg").text(), "IO error: Is a directory (os error 21)");
  // A path that is not UTF-8 is shown with U+FFFD in place of the bad byte.
  EXPECT_EQ(map_open_error(IoError::from_errno(ENOENT), "/a/\xFF.jpg").text(),
            "[ERR004] File not found: /a/\xEF\xBF\xBD.jpg");
}

TEST(DetectFormatTest, ByNameAlone) {
  // A trailing slash does not hide the name before it. In "..png" the last dot has another dot
  // before it and so starts an extension, whereas ".png" below is a name without one.
  const std::pair<const char*, ImageFormat> known[] = {
      {"photo.JPG", ImageFormat::Jpeg}, {"photo.Jpeg", ImageFormat::Jpeg}, {"/a/b.c/photo.jpeg", ImageFormat::Jpeg},
      {"photo.PNG", ImageFormat::Png},  {"x.jpg", ImageFormat::Jpeg},      {"dir/photo.png/", ImageFormat::Png},
      {"..png", ImageFormat::Png},
  };
  for (const auto& [path, format] : known) {
    const auto result = detect_format(path);
    // Stops the test here, because reading the value of a failed result below would be undefined.
    ASSERT_TRUE(result.has_value()) << path;
    EXPECT_EQ(*result, format) << path;
  }
  // Only the part after the last dot counts, and it is shown in lower case, beyond ASCII too: the
  // bytes C3 89 become C3 A9. No extension, or one that is not UTF-8, shows as unknown, but
  // "photo." has an empty extension and shows nothing.
  const std::pair<const char*, const char*> refused[] = {
      {"photo.png.bak", "bak"}, {"photo.GIF", "gif"}, {"photo", "unknown"}, {".png", "unknown"},
      {"dir/..", "unknown"},    {"photo.", ""},       {"", "unknown"},      {"/", "unknown"},
      {"a.\xFF", "unknown"},    {"a.\xC3\x89X", "\xC3\xA9x"},
  };
  for (const auto& [path, shown] : refused) {
    const auto result = detect_format(path);
    ASSERT_FALSE(result.has_value()) << path;
    EXPECT_EQ(result.error().text(), std::string("[ERR103] Unsupported format: ") + shown) << path;
  }
}

TEST(FormatOfExtensionTest, AnyCaseOfTheThreeNames) {
  // The whole text must match: a trailing blank or a stray byte after jpg is not trimmed away, and
  // an empty extension has no format.
  const std::pair<const char*, std::optional<ImageFormat>> cases[] = {
      {"jpg", ImageFormat::Jpeg}, {"JPEG", ImageFormat::Jpeg}, {"Png", ImageFormat::Png},
      {"gif", std::nullopt},      {"", std::nullopt},          {"jpg\xFF", std::nullopt},
      {"jpg ", std::nullopt},     {"\xC3\xA9", std::nullopt},
  };
  for (const auto& [extension, format] : cases) EXPECT_EQ(format_of_extension(extension), format) << extension;
}

}  // namespace
}  // namespace ordavine
