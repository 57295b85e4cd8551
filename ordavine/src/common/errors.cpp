/*
 * Builds errors, keeps their data and turns them into display text. A factory sets the kind
 * together with the payload that belongs to it, and text() later chooses the prefix and the
 * payload by that same kind, so factory, prefix_of and text() have to agree on it. A failed open
 * comes in through map_open_error, which sorts an I/O error into a more specific kind where it
 * can.
 */
#include "ordavine/errors.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ordavine/utf8.hpp"

namespace ordavine {

IoError IoError::from_errno(int error_number) { return IoError{error_number, {}}; }

IoError IoError::unexpected_eof() { return IoError{0, "failed to fill whole buffer"}; }

std::string IoError::text() const {
  // Zero marks a message of the layer itself, so strerror_r is asked only about real error
  // numbers.
  if (os_error == 0) return message;
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not be in buffer.
  const char* description = strerror_r(os_error, buffer, sizeof buffer);
  return std::string(description) + " (os error " + std::to_string(os_error) + ")";
}

// One argument names both the factory and its Kind enumerator, so the two cannot drift apart. A
// new variant that carries only text needs its enumerator, its declaration, a line below and a
// prefix in prefix_of.
#define ORDAVINE_TEXT_VARIANT(name)                    \
  MetadataError MetadataError::name(std::string text) { \
    MetadataError error(Kind::name);                    \
    error.text_ = std::move(text);                      \
    return error;                                       \
  }
ORDAVINE_TEXT_VARIANT(FileLocked)
ORDAVINE_TEXT_VARIANT(FileCorrupted)
ORDAVINE_TEXT_VARIANT(PermissionDenied)
ORDAVINE_TEXT_VARIANT(FileNotFound)
ORDAVINE_TEXT_VARIANT(InvalidJpeg)
ORDAVINE_TEXT_VARIANT(InvalidPng)
ORDAVINE_TEXT_VARIANT(UnsupportedFormat)
ORDAVINE_TEXT_VARIANT(InvalidExif)
ORDAVINE_TEXT_VARIANT(InvalidXmp)
ORDAVINE_TEXT_VARIANT(InvalidIptc)
ORDAVINE_TEXT_VARIANT(Parse)
#undef ORDAVINE_TEXT_VARIANT

MetadataError MetadataError::Io(IoError io) {
  MetadataError error(Kind::Io);
  error.io_ = std::move(io);
  return error;
}

MetadataError MetadataError::MarkerNotFound(std::uint16_t marker) {
  MetadataError error(Kind::MarkerNotFound);
  error.marker_ = marker;
  return error;
}

MetadataError MetadataError::SegmentTooLarge(std::uint64_t byte_count) {
  MetadataError error(Kind::SegmentTooLarge);
  error.byte_count_ = byte_count;
  return error;
}

MetadataError MetadataError::Utf8Decode(Utf8Error utf8) {
  MetadataError error(Kind::Utf8Decode);
  error.utf8_ = std::move(utf8);
  return error;
}

// The reference points into this error and lives no longer than it does.
const std::string& MetadataError::message() const { return text_; }

const IoError* MetadataError::io_error() const { return kind_ == Kind::Io ? &io_ : nullptr; }

namespace {

const char* prefix_of(MetadataError::Kind kind) {
  using K = MetadataError::Kind;
  // Without a default label, a compiler can warn when a new kind has no prefix here; the empty
  // string after the switch is left for a value outside the enumeration.
  switch (kind) {
    case K::Io: return "IO error: ";
    case K::FileLocked: return "[ERR001] File locked: ";
    case K::FileCorrupted: return "[ERR002] File corrupted: ";
    case K::PermissionDenied: return "[ERR003] Permission denied: ";
    case K::FileNotFound: return "[ERR004] File not found: ";
    case K::InvalidJpeg: return "[ERR101] Invalid JPEG format: ";
    case K::InvalidPng: return "[ERR102] Invalid PNG format: ";
    case K::UnsupportedFormat: return "[ERR103] Unsupported format: ";
    case K::InvalidExif: return "[ERR201] Invalid EXIF data: ";
    case K::InvalidXmp: return "[ERR202] Invalid XMP data: ";
    case K::InvalidIptc: return "[ERR203] Invalid IPTC data: ";
    case K::MarkerNotFound: return "[ERR301] Marker not found: ";
    case K::SegmentTooLarge: return "[ERR302] Segment too large: ";
    case K::Utf8Decode: return "[ERR401] UTF-8 decode error: ";
    case K::Parse: return "[ERR402] Parse error: ";
  }
  return "";
}

std::string utf8_error_text(const Utf8Error& error) {
  // With valid_up_to 5, an error_len of 1 reads "invalid utf-8 sequence of 1 bytes from index 5",
  // while an absent one reads "incomplete utf-8 byte sequence from index 5".
  if (error.error_len) {
    return "invalid utf-8 sequence of " + std::to_string(*error.error_len) + " bytes from index " +
           std::to_string(error.valid_up_to);
  }
  return "incomplete utf-8 byte sequence from index " + std::to_string(error.valid_up_to);
}

}  // namespace

std::string MetadataError::text() const {
  const std::string prefix = prefix_of(kind_);
  switch (kind_) {
    case Kind::Io: return prefix + io_.text();
    case Kind::MarkerNotFound: {
      // The marker has 16 bits, so the text is at most "0x", four digits and the terminating zero:
      // seven bytes.
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(marker_));
      return prefix + hex;
    }
    case Kind::SegmentTooLarge: return prefix + std::to_string(byte_count_) + " bytes";
    case Kind::Utf8Decode: return prefix + utf8_error_text(utf8_);
    // Covers the kinds whose payload is text_. A new kind with another payload needs its own case,
    // or its text ends after the prefix.
    default: return prefix + text_;
  }
}

std::string display_path(std::string_view path) { return decode_utf8_lossy(path); }

MetadataError map_open_error(const IoError& error, std::string_view path) {
  if (error.os_error == ENOENT) return MetadataError::FileNotFound(display_path(path));
  if (error.os_error == EPERM || error.os_error == EACCES) return MetadataError::PermissionDenied(display_path(path));
  // Error numbers are checked first; what remains is matched by its wording, in these two
  // spellings only. An Io result carries the error but not the path.
  const std::string text = error.text();
  if (text.find("locked") != std::string::npos || text.find("Locked") != std::string::npos) {
    return MetadataError::FileLocked(display_path(path));
  }
  return MetadataError::Io(error);
}

}  // namespace ordavine
