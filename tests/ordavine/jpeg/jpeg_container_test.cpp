/*
 * Reads and rebuilds hand-made JPEG files to check which segments the metadata comes from, what a
 * save writes and what it leaves as it was. The start of scan is the border for both: metadata
 * segments ahead of it are read and replaced, while everything from it on is image data, neither
 * searched nor changed. Each rebuild passes equal sets as the merged and the given tags, so
 * whatever is in them counts as newly given. Expected files are put together with the same segment
 * and packet builders, which lets many tests compare whole files byte for byte.
 */
#include "jpeg/jpeg_container.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/byte_order.hpp"
#include "jpeg/jpeg_segments.hpp"
#include "jpeg/jpeg_bytes.hpp"
#include "ordavine/exif.hpp"
#include "ordavine/xmp.hpp"

namespace ordavine::test {
namespace {

Result<TagSet> read(const Bytes& file) {
  MemorySource source(file);
  return read_jpeg(source);
}

Bytes exif_block(const TagMap& tags, bool big_endian) { return build_exif_ifd(tags, big_endian).value(); }

// Expected files hold packets made here, so a rebuild that sets nothing but a title must write
// exactly what build_xmp_packet makes of a set with that title alone; any difference in layout
// fails the byte comparisons.
std::string packet_with_title(std::string_view title) {
  TagSet tags;
  tags.xmp["Title"] = std::string(title);
  return build_xmp_packet(tags).value();
}

bool contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// Gives haystack.size() when the needle is absent, so a caller that goes on to read at the result
// must know that the needle is there.
std::size_t position_of(const Bytes& haystack, const Bytes& needle) {
  return static_cast<std::size_t>(std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) -
                                  haystack.begin());
}

TEST(JpegRead, RefusesFilesWithoutStartOfImage) {
  auto tags = read(concat({{0xFF, 0xD9}, kScan}));
  ASSERT_FALSE(tags);
  EXPECT_EQ(tags.error().text(), "[ERR101] Invalid JPEG format: Missing SOI marker");
}

// The length field counts its own two bytes, so 2 is the least it can say (an empty payload); 0
// and 1 would put the segment's end inside the field itself.
TEST(JpegRead, RefusesSegmentLengthsBelowTwo) {
  for (std::uint8_t length : {0, 1}) {
    auto tags = read(concat({kSoi, {0xFF, 0xE0, 0x00, length}, kScan}));
    ASSERT_FALSE(tags);
    EXPECT_EQ(tags.error().text(), "[ERR101] Invalid JPEG format: Invalid segment length");
  }
}

TEST(JpegRead, KeepsWhatPrecedesASegmentCutShort) {
  Bytes file = concat({kSoi, xmp_app1(packet_with_title("kept")), segment(0xE2, Bytes(100, 7))});
  // The last segment takes 104 bytes and loses 50, so its length field promises more than the file
  // holds. Reading treats that as the end of the metadata, not as an error; a rebuild of such a
  // file is refused.
  file.resize(file.size() - 50);
  auto tags = read(file);
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->xmp.at("Title"), "kept");
}

// Of several EXIF blocks the reader takes the last, whatever its byte order, whereas a rebuild
// keeps the first. The file has no IPTC data, so the IPTC title can only come from the XMP packet.
TEST(JpegRead, TakesTheLastExifAndXmpBeforeTheScanOnly) {
  const Bytes file = concat({kSoi, exif_app1(exif_block({{"Make", "first"}}, true)),
                             exif_app1(exif_block({{"Make", "second"}}, false)), xmp_app1(packet_with_title("one")),
                             kSof0, segment(0xDA, {1, 1, 0, 0, 63, 0}), xmp_app1(packet_with_title("after scan")),
                             {0xFF, 0xD9}});
  auto tags = read(file);
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->exif.at("Make"), "second");
  EXPECT_EQ(tags->xmp.at("Title"), "one");
  EXPECT_EQ(tags->iptc.at("Title"), "one");
}

TEST(JpegRead, SizeFromPixelDimensionsElseFromTheFrameHeader) {
  // Three sizes compete here: 1 x 2 in the image tags, 4000 x 3000 in the pixel dimensions and 640
  // x 480 in the frame header. The pixel dimensions win and are reported under the image tags'
  // names; the frame header counts in the second file, which has no EXIF.
  const Bytes with_pixels = exif_block(
      {{"ImageWidth", "1"}, {"ImageHeight", "2"}, {"PixelXDimension", "4000"}, {"PixelYDimension", "3000"}}, true);
  auto tags = read(concat({kSoi, exif_app1(with_pixels), kSof0, kScan}));
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->exif.at("ImageWidth"), "4000");
  EXPECT_EQ(tags->exif.at("ImageHeight"), "3000");

  tags = read(concat({kSoi, kApp0, kSof0, kScan}));
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->exif.at("ImageWidth"), "640");
  EXPECT_EQ(tags->exif.at("ImageHeight"), "480");
}

TEST(JpegRead, SkipsFillBytesAndStuffedBytesBeforeMarkers) {
  // Three fill bytes stand before the packet's own 0xFF; after it come a stuffed 0xFF 0x00, a
  // stray 0x17 and one more fill byte. The reader must step over all of them and still find the
  // frame header.
  const Bytes file = concat({kSoi, {0xFF, 0xFF, 0xFF}, xmp_app1(packet_with_title("filled")), {0xFF, 0x00, 0x17},
                             {0xFF}, kSof0, kScan});
  auto tags = read(file);
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->xmp.at("Title"), "filled");
  EXPECT_EQ(tags->exif.at("ImageWidth"), "640");
}

// The image data is not read just to find the metadata.
TEST(JpegRead, StopsAtTheStartOfScan) {
  const Bytes head = concat({kSoi, kApp0, kSof0});
  const Bytes file = concat({head, kScan, Bytes(100000, 0x55)});
  MemorySource source(file);
  ASSERT_TRUE(read_jpeg(source));
  // Two bytes past the headers is just behind the start of scan marker: not even the length of
  // that segment has been read, let alone the 100000 filler bytes.
  EXPECT_EQ(source.offset(), head.size() + 2);
}

TEST(JpegRebuild, PutsJfifThenTheNewXmpFirstAndCopiesEverythingElse) {
  const Bytes app13 = segment(0xED, text_bytes("Photoshop 3.0 and more"));
  const Bytes tail{0x01, 0x02, 0x03};  // bytes after EOI stay
  // The old packet holds nothing but a title, so once that is replaced no trace of it remains and
  // the result can be compared with a fresh packet. No EXIF is given and none is there, so none
  // may appear.
  const Bytes file = concat({kSoi, kApp0, xmp_app1(packet_with_title("old")), app13, kSof0, kScan, tail});
  TagSet merged;
  merged.xmp["Title"] = "new";
  auto out = rebuild_jpeg(file, {merged, merged});
  ASSERT_TRUE(out);
  const Bytes expected = concat({kSoi, kApp0, xmp_app1(packet_with_title("new")), app13, kSof0, kScan, tail});
  EXPECT_EQ(*out, expected);
}

// Some programs add a packet of their own instead of editing the one there;
// readers that gather every packet see the properties of both, and so must
// the picture after a save. Where both hold a property, the later one's
// stands, as for a reader that takes the last packet.
TEST(JpegRebuild, PropertiesOfEveryXmpPacketStay) {
  const auto packet = [](std::string_view properties) {
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
           "xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'>" +
           std::string(properties) + "</rdf:Description></rdf:RDF></x:xmpmeta>";
  };
  const Bytes file = concat({kSoi, xmp_app1(packet("<xmp:Rating>5</xmp:Rating><photoshop:City>Old City</photoshop:City>")),
                             xmp_app1(packet("<photoshop:City>Hong Kong</photoshop:City><xmp:Label>Red</xmp:Label>")),
                             kSof0, kScan});
  // The title is the one tag passed in, so the rating, the city and the label in the result can
  // come only from the two packets in the file.
  TagSet merged;
  merged.xmp["Title"] = "new";
  auto out = rebuild_jpeg(file, {merged, merged});
  ASSERT_TRUE(out);
  const std::string text(as_text(*out));
  for (std::string_view kept : {"<xmp:Rating>5</xmp:Rating>", "<photoshop:City>Hong Kong</photoshop:City>",
                                "<xmp:Label>Red</xmp:Label>"}) {
    EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
  }
  EXPECT_EQ(text.find("Old City"), std::string::npos) << text;
  // The closing zero is part of the search: the same address also stands in each packet as the xmp
  // namespace, where a quote follows it, and would be counted too without the zero.
  const std::string_view identifier("http://ns.adobe.com/xap/1.0/\0", 29);
  std::size_t packets = 0;
  for (std::size_t at = text.find(identifier); at != std::string::npos; at = text.find(identifier, at + 1)) ++packets;
  EXPECT_EQ(packets, 1u);
  MemorySource source(*out);
  auto read = read_jpeg(source);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->xmp.at("Title"), "new");
  EXPECT_EQ(read->xmp.at("City"), "Hong Kong");
}

// JFIF first, then EXIF, then XMP, wherever they stood before.
TEST(JpegRebuild, OrdersJfifExifXmpAtTheFront) {
  TagSet merged;
  merged.exif["Make"] = "Canon";
  merged.xmp["Title"] = "t";
  // An EXIF block made from nothing is big-endian, while one already in the file keeps its byte
  // order; that is why the last case expects a little-endian block.
  const Bytes new_exif = exif_app1(exif_block({{"Make", "Canon"}}, true));
  const Bytes new_xmp = xmp_app1(packet_with_title("t"));
  const Bytes dqt = segment(0xDB, Bytes(65, 1));
  const Bytes old_exif = exif_app1(exif_block({{"Make", "Canon"}}, false));
  const struct {
    const char* name;
    Bytes file;
    Bytes expected;
  } cases[] = {
      {"no exif", concat({kSoi, kApp0, dqt, kSof0, kScan}), concat({kSoi, kApp0, new_exif, new_xmp, dqt, kSof0, kScan})},
      {"no jfif", concat({kSoi, dqt, kSof0, kScan}), concat({kSoi, new_exif, new_xmp, dqt, kSof0, kScan})},
      {"exif and xmp late", concat({kSoi, dqt, xmp_app1(packet_with_title("t")), kApp0, old_exif, kSof0, kScan}),
       concat({kSoi, kApp0, exif_app1(exif_block({{"Make", "Canon"}}, false)), new_xmp, dqt, kSof0, kScan})},
  };
  for (const auto& c : cases) {
    auto out = rebuild_jpeg(c.file, {merged, merged});
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(*out, c.expected) << c.name;
  }
}

TEST(JpegRebuild, RebuildsTheFirstExifInItsByteOrderAndDropsTheRest) {
  // The two blocks differ in byte order as well as in maker, so the "II" header in the result
  // shows which one was the base. Only Model is given; Make has to survive from the first block.
  const Bytes file = concat({kSoi, exif_app1(exif_block({{"Make", "first"}}, false)),
                             exif_app1(exif_block({{"Make", "second"}}, true)), kSof0, kScan});
  TagSet merged;
  merged.exif["Model"] = "X1";
  auto out = rebuild_jpeg(file, {merged, merged});
  ASSERT_TRUE(out);
  auto tags = read(*out);
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->exif.at("Make"), "first");
  EXPECT_EQ(tags->exif.at("Model"), "X1");
  EXPECT_TRUE(contains(*out, text_bytes({"Exif\0\0II", 8})));
  EXPECT_FALSE(contains(*out, text_bytes("second")));
}

TEST(JpegRebuild, CopiesTheExifSegmentUnchangedWhenNoExifIsGiven) {
  const Bytes exif = exif_app1(exif_block({{"Make", "kept"}}, false));
  auto out = rebuild_jpeg(concat({kSoi, exif, kSof0, kScan}), {TagSet{}, TagSet{}});
  ASSERT_TRUE(out);
  // Without a JFIF segment the EXIF segment belongs directly after the two bytes of SOI. Finding
  // all its bytes there shows that it was copied and not built anew.
  EXPECT_EQ(position_of(*out, exif), kSoi.size());
  EXPECT_TRUE(contains(*out, concat({kSof0, kScan})));
  out = rebuild_jpeg(concat({kSoi, kSof0, kScan}), {TagSet{}, TagSet{}});
  ASSERT_TRUE(out);
  EXPECT_FALSE(contains(*out, text_bytes("Exif")));
}

TEST(JpegRebuild, FailsOnAnUnreadableExifBlockWhenExifIsGiven) {
  TagSet merged;
  merged.exif["Make"] = "Canon";
  // "XX" is neither of the TIFF byte order marks "II" and "MM". New tags have to be merged into
  // the old block, so one that cannot be read stops the save instead of being replaced and losing
  // its content.
  auto out = rebuild_jpeg(concat({kSoi, exif_app1(text_bytes({"XX*\0garbage", 11})), kSof0, kScan}), {merged, merged});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().text(), "[ERR201] Invalid EXIF data: Invalid TIFF header");
}

TEST(JpegRebuild, XmpAfterTheScanIsImageDataAndStays) {
  const Bytes late = xmp_app1(packet_with_title("late"));
  const Bytes file = concat({kSoi, kSof0, segment(0xDA, {1, 1, 0, 0, 63, 0}), late, {0xFF, 0xD9}});
  auto out = rebuild_jpeg(file, {TagSet{}, TagSet{}});
  ASSERT_TRUE(out);
  EXPECT_TRUE(contains(*out, late));
}

// Fill bytes and stray bytes go with the segment they precede: kept with a kept
// one, dropped with a dropped one, so that they never join other bytes into a
// marker that was not there; a stuffed 0xFF 0x00 is not taken for a segment.
TEST(JpegRebuild, FillAndStrayBytesGoWithTheSegmentTheyPrecede) {
  const Bytes old_xmp = xmp_app1(packet_with_title("old"));
  TagSet merged;
  merged.xmp["Title"] = "new";
  const Bytes new_xmp = xmp_app1(packet_with_title("new"));
  const struct {
    Bytes file;
    Bytes expected;
  } cases[] = {
      {concat({kSoi, {0xFF, 0x00}, old_xmp, {0xFF, 0xFF}, kSof0, {0x42}, kScan}),
       concat({kSoi, new_xmp, {0xFF, 0xFF}, kSof0, {0x42}, kScan})},
      // The fill byte of the dropped packet would make 0xFF 0x01 of the stray bytes after it.
      {concat({kSoi, {0xFF}, old_xmp, {0x01, 0x02}, kSof0, kScan}), concat({kSoi, new_xmp, {0x01, 0x02}, kSof0, kScan})},
  };
  for (const auto& c : cases) {
    auto out = rebuild_jpeg(c.file, {merged, merged});
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, c.expected);
    // Reading the size back shows that the frame header can still be reached across the bytes kept
    // before it.
    EXPECT_EQ(read(*out).value().exif.at("ImageWidth"), "640");
  }
}

TEST(JpegRebuild, RefusesFilesThatDoNotReachTheScan) {
  // The first file ends 40 bytes into a 104-byte segment; the second has whole segments but goes
  // from the frame header straight to the end of the image.
  const Bytes cut = [] {
    Bytes file = concat({kSoi, kApp0, segment(0xE2, Bytes(100, 7)), kSof0, kScan});
    file.resize(kSoi.size() + kApp0.size() + 40);
    return file;
  }();
  for (const Bytes& file : {cut, concat({kSoi, kApp0, kSof0, {0xFF, 0xD9}})}) {
    auto out = rebuild_jpeg(file, {TagSet{}, TagSet{}});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind(), MetadataError::Kind::InvalidJpeg);
  }
}

// A Multi-Picture index: "MPF", zero, then a TIFF header and one directory
// whose MPEntry list gives each picture's length and its offset from that
// header (the first picture's offset is 0).
Bytes multi_picture_app2(bool big_endian, std::uint32_t first_length, std::uint32_t second_offset,
                         std::uint32_t second_length) {
  Bytes index = text_bytes({"MPF\0", 4});
  index.insert(index.end(), {big_endian ? std::uint8_t('M') : std::uint8_t('I'), big_endian ? std::uint8_t('M') : std::uint8_t('I')});
  const auto u16 = [&](std::uint16_t v) { append_u16(index, v, big_endian); };
  const auto u32 = [&](std::uint32_t v) { append_u32(index, v, big_endian); };
  u16(42), u32(8);
  u16(2);
  u16(0xB001), u16(4), u32(1), u32(2);         // NumberOfImages
  // The list starts 38 bytes after the TIFF header's start: 8 for that header, then 30 for the
  // directory (a 2-byte count, two 12-byte entries and a 4-byte link to the next one). Its 32
  // bytes are two entries of 16, each with the length at byte 4 and the offset at byte 8.
  u16(0xB002), u16(7), u32(32), u32(8 + 30);  // MPEntry, after the directory
  u32(0);
  u32(0x20030000), u32(first_length), u32(0), u32(0);
  u32(0x00020002), u32(second_length), u32(second_offset), u32(0);
  return segment(0xE2, index);
}

struct MultiPictureEntries {
  std::size_t header = 0;  // where the offsets count from
  std::uint32_t first_length = 0, second_offset = 0;
};

// Reads the list at the fixed place where multi_picture_app2 puts it, so it suits only an index of
// that layout. The first "MPF" with its zero in the file is taken for the index, and one must be
// there.
MultiPictureEntries multi_picture_entries(const Bytes& file, bool big_endian) {
  MultiPictureEntries entries;
  entries.header = position_of(file, text_bytes({"MPF\0", 4})) + 4;
  const std::size_t list = entries.header + 8 + 30;
  entries.first_length = read_u32(file, list + 4, big_endian);
  entries.second_offset = read_u32(file, list + 16 + 8, big_endian);
  return entries;
}

// The second picture lies after the first one's end, where the index says;
// segments after the index that a save moves or resizes must not lose it.
TEST(JpegRebuild, TheMultiPictureIndexStillFindsTheSecondPicture) {
  const Bytes second = concat({kSoi, kSof0, kScan});
  // The 3000 spaces go when the packet is rebuilt, so the first picture's length changes, while
  // the new EXIF and XMP segments go in ahead of the index and move the header its offsets count
  // from.
  const Bytes padded_xmp = xmp_app1(packet_with_title("old") + std::string(3000, ' '));
  TagSet merged;
  merged.xmp["Title"] = "new";
  merged.exif["Make"] = "Camera";
  for (const bool big_endian : {true, false}) {
    SCOPED_TRACE(big_endian ? "MM" : "II");
    // The index states a length that includes its own segment. Its fields have fixed widths, so
    // one filled with zeros has the same size and gives the numbers for the real one.
    const Bytes placeholder = multi_picture_app2(big_endian, 0, 0, 0);
    const Bytes before_index = concat({kSoi, kApp0});
    const Bytes after_index = concat({padded_xmp, kSof0, kScan});
    const std::size_t first_length = before_index.size() + placeholder.size() + after_index.size();
    // Skips the marker and length (4 bytes) and "MPF" with its zero (4 more): 20 + 8 = 28, the
    // point the second picture's offset is counted from.
    const std::size_t header = before_index.size() + 4 + 4;
    const Bytes file = concat({before_index,
                               multi_picture_app2(big_endian, static_cast<std::uint32_t>(first_length),
                                                  static_cast<std::uint32_t>(first_length - header),
                                                  static_cast<std::uint32_t>(second.size())),
                               after_index, second});
    ASSERT_EQ(multi_picture_entries(file, big_endian).second_offset + header, first_length);

    auto out = rebuild_jpeg(file, {merged, merged});
    ASSERT_TRUE(out);
    const MultiPictureEntries entries = multi_picture_entries(*out, big_endian);
    // Must hold before the next line forms an iterator from the offset, which would be undefined
    // past the end of the file.
    ASSERT_LT(entries.header + entries.second_offset, out->size());
    EXPECT_EQ(Bytes(out->begin() + static_cast<std::ptrdiff_t>(entries.header + entries.second_offset), out->end()), second);
    EXPECT_EQ(entries.first_length, out->size() - second.size());
  }
}

TEST(JpegSegments, App1LengthLimits) {
  // The length field holds at most 65535 including its own two bytes, which leaves 65533 for the
  // payload. The XMP identifier takes 29 of them, so 65504 fit, and the whole segment with marker
  // and length is 65504 + 29 + 4 = 65537 bytes. The EXIF identifier takes 6, hence 65527 below.
  EXPECT_EQ(build_xmp_app1(Bytes(65504, 'x')).value().size(), 65537u);
  auto too_large = build_xmp_app1(Bytes(65505, 'x'));
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().kind(), MetadataError::Kind::SegmentTooLarge);
  auto segment = build_xmp_app1(Bytes(65504, 'x')).value();
  EXPECT_EQ(segment[2], 0xFF);
  EXPECT_EQ(segment[3], 0xFF);
  EXPECT_TRUE(build_exif_app1(Bytes(65527, 0)));
  EXPECT_FALSE(build_exif_app1(Bytes(65528, 0)));
}

TEST(JpegRebuild, FailsWhenThePacketDoesNotFitASegment) {
  TagSet merged;
  // 70000 characters exceed the 65504 bytes one segment has for a packet. The save must then fail
  // as a whole, not cut the comment short or leave it out.
  merged.xmp["UserComment"] = std::string(70000, 'c');
  auto out = rebuild_jpeg(concat({kSoi, kSof0, kScan}), {merged, merged});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), MetadataError::Kind::SegmentTooLarge);
}

}  // namespace
}  // namespace ordavine::test
