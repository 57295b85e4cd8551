// What reading and saving a large PNG holds in memory: its metadata, never
// its image data nor texts the call does not use. Its own executable, because
// it replaces the global operator new to count the bytes held.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "allocation_limit.hpp"
#include "ordavine/exif.hpp"
#include "ordavine/tags_io.hpp"
#include "png/png_bytes.hpp"
#include "test_folder.hpp"

namespace ordavine::test {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;
// Far below each file's size and its large chunks, far above what its metadata needs.
constexpr std::size_t kHeldLimit = kMiB;
constexpr std::size_t kLarge = 4 * kMiB;

class PictureMemory : public TestFolder {
 protected:
  // The most bytes the call held at once beyond what was held before it.
  static std::size_t held_by(const std::function<void()>& call) {
    const std::size_t before = fixtures::live_bytes;
    fixtures::start_peak();
    call();
    return fixtures::peak_bytes - before;
  }
};

// Image data as an encoder lays it out, bytes that compress no further: 20
// chunks of 64 KiB and a large one, then the end.
Bytes image_data() {
  std::minstd_rand random(47);
  const auto noise = [&](std::size_t size) {
    Bytes bytes(size);
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<std::uint8_t>(random()); });
    return bytes;
  };
  Bytes out;
  for (int i = 0; i < 20; ++i) out = concat({out, chunk("IDAT", noise(64 * 1024))});
  return concat({out, chunk("IDAT", noise(kLarge)), kIend});
}

Bytes orientation_chunk() { return chunk("eXIf", build_exif_ifd({{"Orientation", "6"}}, true).value()); }

// The new file keeps the chunks before the image data and the image data as
// they were, with the stored CRC that was wrong made right, and takes the new
// title, while holding no more than the metadata.
TEST_F(PictureMemory, APngSaveCopiesTheImageDataInsteadOfHoldingIt) {
  const Bytes head = concat({kSignature, kIhdr, text_chunk("Comment", std::string(kLarge, 'c'))});
  const Bytes image = image_data();
  Bytes damaged = image;
  damaged[8 + 64 * 1024] ^= 0xFF;  // the first chunk's stored CRC
  const std::string path = put("large.png", concat({head, damaged}));
  TagSet tags;
  tags.xmp["Title"] = "Harbour";
  Result<void> saved;
  EXPECT_LT(held_by([&] { saved = write_tags(path, tags); }), kHeldLimit);
  ASSERT_TRUE(saved) << saved.error().text();

  const Bytes out = content(path);
  ASSERT_GT(out.size(), head.size() + image.size());
  EXPECT_TRUE(std::equal(head.begin(), head.end(), out.begin()));
  EXPECT_TRUE(std::equal(image.rbegin(), image.rend(), out.rbegin()));
  EXPECT_EQ(read_tags(path).value().xmp.at("Title"), "Harbour");
}

// Folder import reads every tag; a generation reads the EXIF orientation alone.
TEST_F(PictureMemory, ReadsPassOverTheChunksTheyDoNotUse) {
  const Bytes large_comment = text_chunk("Comment", std::string(kLarge, 'c'));
  const std::string padded_packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>" + std::string(kLarge, ' ');
  const struct {
    const char* reader;
    Bytes file;
    std::function<Result<TagMap>(const std::string&)> read_exif;
  } cases[] = {
      {"read_tags", concat({kSignature, kIhdr, orientation_chunk(), large_comment, image_data()}),
       [](const std::string& path) -> Result<TagMap> {
         auto tags = read_tags(path);
         if (!tags) return std::unexpected(tags.error());
         return tags->exif;
       }},
      {"read_exif_tags",
       concat({kSignature, kIhdr, large_comment, itxt_chunk("XML:com.adobe.xmp", padded_packet),
               text_chunk("Keywords", std::string(kLarge, 'k')), kIdat, orientation_chunk(), kIend}),
       [](const std::string& path) { return read_exif_tags(path); }},
  };
  for (const auto& c : cases) {
    const std::string path = put(std::string(c.reader) + ".png", c.file);
    Result<TagMap> exif;
    EXPECT_LT(held_by([&] { exif = c.read_exif(path); }), kHeldLimit) << c.reader;
    ASSERT_TRUE(exif) << c.reader;
    EXPECT_EQ(exif->at("Orientation"), "6") << c.reader;
    EXPECT_EQ(*exif, read_tags(path).value().exif) << c.reader;
  }
}

}  // namespace
}  // namespace ordavine::test
