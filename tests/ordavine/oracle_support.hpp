#pragma once
// Helpers for tests that hand files to independent readers (exiftool, exiv2,
// xmllint): a scratch folder, running a command, and small JPEG files.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ordavine::test {

using Bytes = std::vector<std::uint8_t>;

struct CommandResult {
  int status;
  std::string output;
};

// Runs a shell command; its standard output (and error, when merged by the
// caller) comes back with its exit status.
inline CommandResult run_command(const std::string& command) {
  CommandResult result{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline void write_bytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ScratchFolder {
 public:
  ScratchFolder() {
    path_ = std::filesystem::temp_directory_path() /
            ("ordavine-oracle-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path path_;
};

// A tiny baseline JPEG made by ImageMagick.
inline Bytes plain_jpeg(const ScratchFolder& folder) {
  const auto path = folder.path() / "plain.jpg";
  EXPECT_EQ(run_command("convert -size 16x8 xc:red -strip '" + path.string() + "'").status, 0);
  return read_bytes(path);
}

// SOI, an APP1 segment of `identifier` and `payload`, then the rest of `jpeg`.
inline Bytes with_app1(const Bytes& jpeg, std::string_view identifier, const Bytes& payload) {
  const std::size_t length = 2 + identifier.size() + payload.size();
  Bytes out;
  out.reserve(4 + length + jpeg.size());
  for (const int byte : {0xFF, 0xD8, 0xFF, 0xE1}) out.push_back(static_cast<std::uint8_t>(byte));
  out.push_back(static_cast<std::uint8_t>(length >> 8));
  out.push_back(static_cast<std::uint8_t>(length));
  out.insert(out.end(), identifier.begin(), identifier.end());
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

inline constexpr std::string_view kExifIdentifier{"Exif\0\0", 6};
inline constexpr std::string_view kXmpIdentifier{"http://ns.adobe.com/xap/1.0/\0", 29};

// The EXIF block of the first EXIF APP1 segment of a JPEG.
inline Bytes exif_block_of(const Bytes& jpeg) {
  for (std::size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF;) {
    const std::size_t length = (jpeg[at + 2] << 8) | jpeg[at + 3];
    const std::string_view payload(reinterpret_cast<const char*>(jpeg.data()) + at + 4, length - 2);
    if (jpeg[at + 1] == 0xE1 && payload.starts_with(kExifIdentifier)) {
      return Bytes(payload.begin() + 6, payload.end());
    }
    at += 2 + length;
  }
  return {};
}

// The JPEG without its APP1 segments.
inline Bytes without_app1(const Bytes& jpeg) {
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
    const std::size_t length = (jpeg[at + 2] << 8) | jpeg[at + 3];
    if (jpeg[at + 1] != 0xE1) out.insert(out.end(), jpeg.begin() + at, jpeg.begin() + at + 2 + length);
    at += 2 + length;
  }
  out.insert(out.end(), jpeg.begin() + at, jpeg.end());
  return out;
}

}  // namespace ordavine::test
