#pragma once
// The package's only error type and the rule that turns a failed open into one.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ordavine {

// An error of the I/O layer: an operating-system error number, or a message of
// the layer itself (os_error 0), such as a read that ran out of bytes.
struct IoError {
  int os_error = 0;
  std::string message;

  static IoError from_errno(int error_number);
  static IoError unexpected_eof();
  // "No such file or directory (os error 2)", or the layer's own message.
  std::string text() const;
};

// A failed conversion of bytes to UTF-8 text.
struct Utf8Error {
  std::vector<std::uint8_t> bytes;
  std::size_t valid_up_to = 0;
  std::optional<std::size_t> error_len;  // absent: the input ended inside a sequence
};

class MetadataError {
 public:
  enum class Kind : std::uint8_t {
    Io,
    FileLocked,
    FileCorrupted,
    PermissionDenied,
    FileNotFound,
    InvalidJpeg,
    InvalidPng,
    UnsupportedFormat,
    InvalidExif,
    InvalidXmp,
    InvalidIptc,
    MarkerNotFound,
    SegmentTooLarge,
    Utf8Decode,
    Parse,
  };

  static MetadataError Io(IoError error);
  static MetadataError FileLocked(std::string text);
  static MetadataError FileCorrupted(std::string text);
  static MetadataError PermissionDenied(std::string text);
  static MetadataError FileNotFound(std::string text);
  static MetadataError InvalidJpeg(std::string text);
  static MetadataError InvalidPng(std::string text);
  static MetadataError UnsupportedFormat(std::string text);
  static MetadataError InvalidExif(std::string text);
  static MetadataError InvalidXmp(std::string text);
  static MetadataError InvalidIptc(std::string text);
  static MetadataError MarkerNotFound(std::uint16_t marker);
  static MetadataError SegmentTooLarge(std::uint64_t byte_count);
  static MetadataError Utf8Decode(Utf8Error error);
  static MetadataError Parse(std::string text);

  Kind kind() const { return kind_; }
  // The display text, such as "[ERR004] File not found: /a/b.jpg".
  std::string text() const;
  // The text payload of the variants that carry one, else empty.
  const std::string& message() const;
  // The I/O error of an Io variant, else null.
  const IoError* io_error() const;

 private:
  explicit MetadataError(Kind kind) : kind_(kind) {}

  // Only the member that belongs to the kind is set.
  Kind kind_;
  std::string text_;
  IoError io_;
  std::uint16_t marker_ = 0;
  std::uint64_t byte_count_ = 0;
  Utf8Error utf8_;
};

template <class T>
using Result = std::expected<T, MetadataError>;

// A path as it appears inside a message: its bytes as UTF-8, each invalid
// sequence replaced by U+FFFD.
std::string display_path(std::string_view path);

// FileNotFound, PermissionDenied or FileLocked with the path, or Io with the error.
MetadataError map_open_error(const IoError& error, std::string_view path);

}  // namespace ordavine
