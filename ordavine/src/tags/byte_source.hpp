#pragma once
// Bytes read front to back, from an open file or from memory, so that the
// container walks run the same way on a picture on disk and on a buffer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ordavine/errors.hpp"

namespace ordavine {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Position of the next byte, counted from where the source began.
  virtual std::uint64_t offset() const = 0;
  // Bytes left to read.
  virtual std::uint64_t remaining() const = 0;
  // The next `count` bytes; the view stays valid until the next call. Fewer
  // bytes left than asked for is the end-of-file error, found before anything
  // is allocated for them.
  virtual Result<std::span<const std::uint8_t>> read(std::size_t count) = 0;
  // Passes over `count` bytes without keeping them.
  virtual Result<void> skip(std::uint64_t count) = 0;

  Result<std::uint8_t> read_byte();
  Result<std::uint16_t> read_u16_be();
  Result<std::uint32_t> read_u32_be();
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint64_t offset() const override { return position_; }
  std::uint64_t remaining() const override { return bytes_.size() - position_; }
  Result<std::span<const std::uint8_t>> read(std::size_t count) override;
  Result<void> skip(std::uint64_t count) override;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// Reads an open file from its first byte through an 8 KiB buffer. The file's
// size is taken when the source is made; the descriptor is borrowed.
class FileSource final : public ByteSource {
 public:
  FileSource(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}

  std::uint64_t offset() const override { return position_; }
  std::uint64_t remaining() const override { return size_ - position_; }
  Result<std::span<const std::uint8_t>> read(std::size_t count) override;
  Result<void> skip(std::uint64_t count) override;

 private:
  // Makes at least `count` bytes (not more than 8 KiB) available in the buffer.
  Result<void> fill(std::size_t count);

  int descriptor_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;  // of the next byte handed out
  std::vector<std::uint8_t> buffer_;
  std::size_t buffer_start_ = 0;  // index in buffer_ of the byte at position_
  std::vector<std::uint8_t> large_;  // reads larger than the buffer land here
};

// Keeps a copy of every byte read or skipped through it.
class RecordingSource final : public ByteSource {
 public:
  explicit RecordingSource(ByteSource& inner) : inner_(inner) {}

  std::uint64_t offset() const override { return inner_.offset(); }
  std::uint64_t remaining() const override { return inner_.remaining(); }
  Result<std::span<const std::uint8_t>> read(std::size_t count) override;
  Result<void> skip(std::uint64_t count) override;

  std::vector<std::uint8_t> take() { return std::move(seen_); }

 private:
  ByteSource& inner_;
  std::vector<std::uint8_t> seen_;
};

}  // namespace ordavine
