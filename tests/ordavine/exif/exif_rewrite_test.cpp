#include <gtest/gtest.h>

#include <map>

#include "exif/ifd_tree.hpp"
#include "exif/test_blocks.hpp"
#include "ordavine/exif.hpp"

namespace ordavine {
namespace {

using namespace test;
using Bytes = std::vector<std::uint8_t>;

Bytes ascii(std::string_view text) { return bytes_of(std::string(text) + '\0'); }

// A camera-style block: resolutions, ExifVersion, a signed rational, a
// MakerNote, GPS rationals and a thumbnail in IFD1.
Bytes camera_block(bool be) {
  return make_layout_block(
      be, {.ifd0 = {{0x010F, 2, 6, ascii("Canon")},
                    {0x0112, 3, 1, shorts(be, {6})},
                    {0x011A, 5, 1, longs(be, {72, 1})},
                    {0x011B, 5, 1, longs(be, {72, 1})},
                    {0xC4A5, 7, 6, bytes_of("PrintI")}},
           .exif = {{0x829A, 5, 1, longs(be, {1, 125})},
                    {0x9000, 7, 4, bytes_of("0230")},
                    {0x9204, 10, 1, longs(be, {0xFFFFFFFD, 3})},
                    {0x927C, 7, 9, bytes_of("MAKERNOTE")},
                    {0x9286, 7, 12, bytes_of(std::string_view("ASCII\0\0\0old!", 12))}},
           .gps = {{0x0000, 1, 4, {2, 3, 0, 0}},
                   {0x0001, 2, 2, ascii("N")},
                   {0x0002, 5, 3, longs(be, {52, 1, 31, 1, 1234, 100})},
                   {0x0006, 5, 1, longs(be, {345, 10})}},
           .ifd1 = {{0x0103, 3, 1, shorts(be, {6})}},
           .thumbnail = {0xFF, 0xD8, 0xFF, 0xD9, 1, 2, 3}});
}

// The value's bytes in big-endian order (inline ones without the padding).
Bytes big_endian_value(const exif::RawEntry& e, bool be) {
  const std::size_t size = std::min<std::size_t>(e.value.size(), std::size_t{exif::unit_size(e.type)} * e.count);
  Bytes value(e.value.begin(), e.value.begin() + static_cast<std::ptrdiff_t>(size));
  const std::size_t unit = e.type == 5 || e.type == 10 ? 4 : exif::unit_size(e.type);
  for (std::size_t at = 0; !be && unit > 1 && at + unit <= size; at += unit) {
    std::reverse(value.begin() + static_cast<std::ptrdiff_t>(at), value.begin() + static_cast<std::ptrdiff_t>(at + unit));
  }
  return value;
}

struct Flattened {
  std::vector<std::tuple<int, std::uint16_t, std::uint16_t, std::uint32_t, Bytes>> entries;
  Bytes thumbnail;
};

// Every entry of every IFD with its value in big-endian order, so blocks of
// both byte orders compare; pointers are left out, the thumbnail is fetched.
Flattened flatten(const Bytes& block) {
  const bool be = block[0] == 'M';
  const exif::IfdTree tree = exif::read_ifd_tree(block, read_u32(block, 4, be), be, exif::Reach::Whole);
  Flattened out;
  std::uint32_t thumbnail_at = 0, thumbnail_length = 0;
  for (std::size_t i = 0; i < tree.ifds.size(); ++i) {
    for (const exif::RawEntry& e : tree.ifds[i].entries) {
      if (e.tag == 0x8769 || e.tag == 0x8825) continue;
      if (e.tag == 0x0201) thumbnail_at = read_u32(e.value, 0, be);
      if (e.tag == 0x0202) thumbnail_length = read_u32(e.value, 0, be);
      if (e.tag == 0x0201) continue;
      const Bytes value = big_endian_value(e, be);
      out.entries.emplace_back(static_cast<int>(i), e.tag, e.type, e.count, value);
    }
  }
  out.thumbnail.assign(block.begin() + thumbnail_at, block.begin() + thumbnail_at + thumbnail_length);
  return out;
}

TagMap merged_with(const Bytes& block, const TagMap& changes) {
  TagMap merged = parse_tiff_header(block)->tags;
  for (const auto& [name, text] : changes) merged[name] = text;
  return merged;
}

TEST(ExifRewriteTest, KeepsEverythingNotChanged) {
  for (const bool old_be : {false, true}) {
    for (const bool new_be : {false, true}) {
      const Bytes old = camera_block(old_be);
      const TagMap changes = {{"UserComment", "{\"v\":1}"}, {"XResolution", "350"}, {"YResolution", "350"}};
      const auto rewritten = rewrite_exif_block(old, merged_with(old, changes), new_be);
      ASSERT_TRUE(rewritten.has_value()) << rewritten.error().text();
      EXPECT_EQ((*rewritten)[0], new_be ? 'M' : 'I');

      const auto read = parse_tiff_header(*rewritten);
      EXPECT_EQ(read->tags.at("UserComment"), "{\"v\":1}");
      EXPECT_EQ(read->tags.at("XResolution"), "350/1");
      EXPECT_EQ(read->tags.at("YResolution"), "350/1");
      EXPECT_EQ(read->tags.at("ExifVersion"), "30323330");

      // Apart from the three changed entries, every entry, the GPS IFD and the
      // thumbnail are the old ones.
      Flattened before = flatten(old), after = flatten(*rewritten);
      const auto drop_changed = [](Flattened& f) {
        std::erase_if(f.entries, [](const auto& e) {
          const auto tag = std::get<1>(e);
          return std::get<0>(e) <= 1 && (tag == 0x9286 || tag == 0x011A || tag == 0x011B);
        });
      };
      drop_changed(before);
      drop_changed(after);
      EXPECT_EQ(before.thumbnail, after.thumbnail);
      std::sort(before.entries.begin(), before.entries.end());
      std::sort(after.entries.begin(), after.entries.end());
      EXPECT_EQ(before.entries, after.entries);
    }
  }
}

// The MakerNote's entry, as it stands in a block.
const exif::RawEntry* maker_note_entry(const exif::IfdTree& tree) {
  for (const exif::Ifd& ifd : tree.ifds) {
    for (const exif::RawEntry& e : ifd.entries) {
      if (e.tag == 0x927C) return &e;
    }
  }
  return nullptr;
}

std::uint32_t maker_note_at(const Bytes& block) {
  const bool be = block[0] == 'M';
  const exif::IfdTree tree = exif::read_ifd_tree(block, read_u32(block, 4, be), be, exif::Reach::Whole);
  const exif::RawEntry* entry = maker_note_entry(tree);
  return entry ? read_u32(entry->field, 0, be) : 0;
}

// A maker note's own offsets count from the TIFF header, so its bytes stay
// where they were while the directories and values around them grow.
TEST(ExifRewriteTest, TheMakerNoteKeepsItsOffset) {
  const TagMap grown = {{"UserComment", std::string(300, 'c')}, {"Model", "a longer model name"},
                        {"Software", "s"}, {"Artist", "someone"}, {"DateTime", "2024:01:02 03:04:05"},
                        {"Copyright", "c"}, {"ImageWidth", "4000"}, {"ImageHeight", "3000"}};
  for (const bool be : {false, true}) {
    const Bytes old = camera_block(be);
    const std::uint32_t at = maker_note_at(old);
    for (const TagMap& changes : {TagMap{}, TagMap{{"UserComment", "x"}}, grown}) {
      const auto rewritten = rewrite_exif_block(old, merged_with(old, changes), be);
      ASSERT_TRUE(rewritten.has_value()) << rewritten.error().text();
      EXPECT_EQ(maker_note_at(*rewritten), at);
      ASSERT_GE(rewritten->size(), at + 9u);
      EXPECT_EQ(Bytes(rewritten->begin() + at, rewritten->begin() + at + 9), bytes_of("MAKERNOTE"));
      const auto read = parse_tiff_header(*rewritten);
      for (const auto& [name, text] : changes) EXPECT_EQ(read->tags.at(name), text) << name;
      EXPECT_EQ(flatten(*rewritten).thumbnail, flatten(old).thumbnail);
    }
  }
}

TEST(ExifRewriteTest, FailsRatherThanMoveAMakerNoteThatCannotKeepItsPlace) {
  Bytes old = camera_block(true);
  const exif::IfdTree tree = exif::read_ifd_tree(old, 8, true, exif::Reach::Whole);
  const auto field_at = static_cast<std::size_t>(maker_note_entry(tree)->field.data() - old.data());
  const Bytes inside_header = longs(true, {4});
  std::copy(inside_header.begin(), inside_header.end(), old.begin() + static_cast<std::ptrdiff_t>(field_at));
  const auto rewritten = rewrite_exif_block(old, merged_with(old, {{"UserComment", "x"}}), true);
  ASSERT_FALSE(rewritten.has_value());
  EXPECT_EQ(rewritten.error().kind(), MetadataError::Kind::InvalidExif);
}

// A block whose maker note is its last value, followed by `beyond`: data the
// note's own offsets reach past the note's declared length.
Bytes block_with_note(bool be, const Bytes& note, const Bytes& beyond) {
  Bytes block = make_layout_block(be, {.ifd0 = {{0x0112, 3, 1, shorts(be, {1})}},
                                       .exif = {{0x927C, 7, static_cast<std::uint32_t>(note.size()), note}}});
  block.insert(block.end(), beyond.begin(), beyond.end());
  return block;
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Nikon: a TIFF header of the note's own, offsets from it; the preview
// directory and its JPEG lie past the note.
Bytes nikon_note() {
  return joined({bytes_of(std::string_view("Nikon\0\x02\x10\0\0MM\0\x2A\0\0\0\x08", 18)), shorts(true, {1}),
                 shorts(true, {0x0011, 4}), longs(true, {1, 26, 0})});
}
Bytes nikon_beyond() {
  return joined({shorts(true, {2, 0x0201, 4}), longs(true, {1, 56}), shorts(true, {0x0202, 4}), longs(true, {1, 8, 0}),
                 {0xFF, 0xD8, 1, 2, 3, 4, 0xFF, 0xD9}});
}

// Olympus: offsets from the note's start; a sub-directory past the note.
Bytes olympus_note() {
  return joined({bytes_of(std::string_view("OLYMPUS\0II\x03\0", 12)), shorts(false, {1, 0x2010, 13}),
                 longs(false, {1, 30, 0})});
}
Bytes olympus_beyond() {
  return joined({shorts(false, {1, 0x0101, 2}), longs(false, {16, 48, 0}), bytes_of(std::string_view("SERIAL 12345678\0", 16))});
}

TEST(ExifRewriteTest, WhatTheMakerNoteReachesBeyondItsLengthKeepsItsOffset) {
  const TagMap grown = {{"UserComment", std::string(300, 'c')}, {"Model", "a longer model name"},
                        {"Copyright", "c"}, {"XResolution", "350"}};
  const std::vector<std::pair<Bytes, Bytes>> notes = {
      {nikon_note(), nikon_beyond()}, {olympus_note(), olympus_beyond()},
      // A layout nobody knows keeps everything from the note to the end.
      {bytes_of("QVC unknown"), bytes_of("data somewhere after it")}};
  for (const bool be : {false, true}) {
    for (const auto& [note, beyond] : notes) {
      const Bytes old = block_with_note(be, note, beyond);
      const std::uint32_t at = maker_note_at(old);
      const auto rewritten = rewrite_exif_block(old, merged_with(old, grown), be);
      ASSERT_TRUE(rewritten.has_value()) << rewritten.error().text();
      ASSERT_GE(rewritten->size(), old.size());
      EXPECT_EQ(Bytes(rewritten->begin() + at, rewritten->begin() + static_cast<std::ptrdiff_t>(old.size())),
                Bytes(old.begin() + at, old.end()));
      const auto read = parse_tiff_header(*rewritten);
      for (const auto& [name, text] : grown) EXPECT_EQ(read->tags.at(name), name.ends_with("Resolution") ? "350/1" : text);
    }
  }
}

// For a note of unknown layout the region after it is kept, but not the
// block's own values there: saving again does not keep them twice.
TEST(ExifRewriteTest, SavingAgainDoesNotGrowABlockWithAnUnknownNote) {
  for (const bool be : {false, true}) {
    Bytes block = camera_block(be);
    std::vector<std::size_t> sizes;
    for (const char c : {'a', 'b', 'c'}) {
      const auto rewritten = rewrite_exif_block(block, merged_with(block, {{"UserComment", std::string(300, c)}}), be);
      ASSERT_TRUE(rewritten.has_value()) << rewritten.error().text();
      EXPECT_EQ(flatten(*rewritten).thumbnail, flatten(camera_block(be)).thumbnail);
      EXPECT_EQ(parse_tiff_header(*rewritten)->tags.at("UserComment"), std::string(300, c));
      block = *rewritten;
      sizes.push_back(block.size());
    }
    EXPECT_EQ(sizes[1], sizes[0]);
    EXPECT_EQ(sizes[2], sizes[0]);
  }
}

// Offsets in a directory the writer does not know (SubIFDs) are not
// rewritten, so the directory stays where they point.
TEST(ExifRewriteTest, DirectoriesUnknownPointersReachKeepTheirOffset) {
  for (const bool be : {false, true}) {
    Bytes old = make_block(be, {{0x0112, 3, 1, shorts(be, {1})}, {0x014A, 4, 1, longs(be, {0})}});
    const auto sub_at = static_cast<std::uint32_t>(old.size());
    const Bytes sub = joined({shorts(be, {1, 0x010F, 2}), longs(be, {8, sub_at + 18, 0}), ascii("SubMake")});
    old.insert(old.end(), sub.begin(), sub.end());
    const Bytes pointer = longs(be, {sub_at});
    std::copy(pointer.begin(), pointer.end(), old.end() - static_cast<std::ptrdiff_t>(sub.size() + 4 + 4));
    const auto rewritten = rewrite_exif_block(old, merged_with(old, {{"UserComment", std::string(200, 'u')}}), be);
    ASSERT_TRUE(rewritten.has_value()) << rewritten.error().text();
    ASSERT_GE(rewritten->size(), old.size());
    EXPECT_EQ(Bytes(rewritten->begin() + sub_at, rewritten->begin() + static_cast<std::ptrdiff_t>(old.size())), sub);
    const exif::IfdTree tree = exif::read_ifd_tree(*rewritten, read_u32(*rewritten, 4, be), be, exif::Reach::Whole);
    const auto entry = std::find_if(tree.ifds[0].entries.begin(), tree.ifds[0].entries.end(),
                                    [](const exif::RawEntry& e) { return e.tag == 0x014A; });
    ASSERT_NE(entry, tree.ifds[0].entries.end());
    EXPECT_EQ(read_u32(entry->field, 0, be), sub_at);
  }
}

// Windows and older programs read these first; they follow the written texts,
// but only where the block already had them.
TEST(ExifRewriteTest, OlderCopiesOfTheTextsFollowTheWrittenOnes) {
  for (const bool be : {false, true}) {
    const Bytes old = make_block(be, {{0x010E, 2, 4, ascii("old")}, {0x9C9B, 1, 4, {'o', 0, 0, 0}}});
    const TextCopies copies{"T 🐟", "D é", std::vector<std::string>{"a", "b"}};
    const auto rewritten = rewrite_exif_block(old, merged_with(old, {}), be, copies);
    ASSERT_TRUE(rewritten.has_value());
    const exif::IfdTree tree = exif::read_ifd_tree(*rewritten, 8, be, exif::Reach::Whole);
    std::map<std::uint16_t, Bytes> values;
    for (const exif::RawEntry& e : tree.ifds[0].entries) values[e.tag] = Bytes(e.value.begin(), e.value.end());
    EXPECT_EQ(values.at(0x010E), ascii("D é"));
    // UTF-16 in little-endian order, the fish as a surrogate pair, then a zero unit.
    EXPECT_EQ(values.at(0x9C9B), (Bytes{'T', 0, ' ', 0, 0x3D, 0xD8, 0x1F, 0xDC, 0, 0}));
    EXPECT_FALSE(values.contains(0x9C9E));
    EXPECT_FALSE(values.contains(0x9C9F));
  }
}

TEST(ExifRewriteTest, NothingChangedGivesTheSameTexts) {
  const Bytes old = camera_block(false);
  const auto rewritten = rewrite_exif_block(old, merged_with(old, {}), false);
  ASSERT_TRUE(rewritten.has_value());
  // "Unknown" holds the last unrecognised entry read, which moves with the
  // sorted directory; every named text stays.
  TagMap before = parse_tiff_header(old)->tags, after = parse_tiff_header(*rewritten)->tags;
  before.erase("Unknown");
  after.erase("Unknown");
  EXPECT_EQ(after, before);
}

TEST(ExifRewriteTest, AnUnencodableFileEntryDoesNotBlockTheSave) {
  // Orientation as LONG count 2 reads "2 values", which SHORT cannot encode.
  const Bytes old = make_block(true, {{0x0112, 4, 2, longs(true, {1, 2})}});
  const auto rewritten = rewrite_exif_block(old, merged_with(old, {{"UserComment", "x"}}), true);
  ASSERT_TRUE(rewritten.has_value()) << rewritten.error().text();
  EXPECT_EQ(parse_tiff_header(*rewritten)->tags.at("Orientation"), "2 values");
}

TEST(ExifRewriteTest, ErrorsOfTheReaderAndOfGivenTexts) {
  EXPECT_EQ(rewrite_exif_block(bytes_of("II*"), {}, true).error().text(), "[ERR201] Invalid EXIF data: Data too short");
  const Bytes old = camera_block(true);
  EXPECT_EQ(rewrite_exif_block(old, {{"ImageWidth", "wide"}}, true).error().text(),
            "[ERR201] Invalid EXIF data: Invalid number: wide");
}

TEST(ExifRewriteTest, NewEntriesFindTheirDirectories) {
  const Bytes old = make_block(false, {{0x010F, 2, 6, ascii("Canon")}});
  const auto rewritten = rewrite_exif_block(old, {{"UserComment", "c"}, {"Model", "R5"}}, false);
  ASSERT_TRUE(rewritten.has_value());
  const auto read = parse_tiff_header(*rewritten);
  EXPECT_EQ(read->tags.at("Make"), "Canon");
  EXPECT_EQ(read->tags.at("Model"), "R5");
  EXPECT_EQ(read->tags.at("UserComment"), "c");
}

TEST(ExifRewriteTest, LoopsAndSharedValuesStayBounded) {
  // IFD0 pointing to itself as EXIF and GPS IFD, and 2000 entries sharing one
  // 4 KiB value: the rewrite ends and does not multiply the shared bytes; as
  // it cannot keep them all, it says so rather than drop some.
  std::vector<TestEntry> entries;
  const Bytes big(4096, 'a');
  for (int i = 0; i < 2000; ++i) entries.push_back({0x013B, 2, 4096, big});
  Bytes block = make_block(true, entries);
  for (int i = 1; i < 2000; ++i) std::copy_n(block.begin() + 10 + 8, 4, block.begin() + 10 + 12 * i + 8);
  block.resize(10 + 12 * 2000 + 4 + 4096);
  const auto rewritten = rewrite_exif_block(block, {{"UserComment", "c"}}, true);
  ASSERT_FALSE(rewritten.has_value());
  EXPECT_EQ(rewritten.error().text(), "[ERR201] Invalid EXIF data: Too many directories or entries to keep them all");

  const Bytes loop = make_block(false, {{0x8769, 4, 1, longs(false, {8})}, {0x8825, 4, 1, longs(false, {8})}});
  EXPECT_TRUE(rewrite_exif_block(loop, {{"UserComment", "c"}}, false).has_value());
}

// IFD0 with a SubIFDs entry of `offsets` offsets that all name one
// directory of `entries` IFD-typed entries; each entry holds `count` offsets,
// the first of them the directory's own (when `count` is 1) or IFD0's.
Bytes fan_out_block(bool be, std::uint32_t offsets, std::uint32_t entries, std::uint32_t count) {
  const std::uint32_t list_at = 8 + 2 + 2 * 12 + 4, directory_at = list_at + 4 * offsets;
  Bytes block = joined({bytes_of(be ? "MM" : "II"), shorts(be, {42}), longs(be, {8}), shorts(be, {2}),
                        shorts(be, {0x010F, 2}), longs(be, {4}), bytes_of(std::string_view("Cam\0", 4)),
                        shorts(be, {0x014A, 4}), longs(be, {offsets, list_at, 0})});
  for (std::uint32_t i = 0; i < offsets; ++i) block = joined({block, longs(be, {directory_at})});
  block = joined({block, shorts(be, {static_cast<std::uint16_t>(entries)})});
  for (std::uint32_t i = 0; i < entries; ++i) {
    block = joined({block, shorts(be, {static_cast<std::uint16_t>(0x1000 + i), 13}),
                    longs(be, {count, count == 1 ? directory_at : 8})});
  }
  return joined({block, longs(be, {0})});
}

// A directory named by many offsets, whose entries name directories again:
// one walk visits it once, and offsets inside values count against the same
// budget as entries, so the save ends at once, keeping the directory in place
// or refusing what it cannot keep whole.
TEST(ExifRewriteTest, AFanOutOfSubDirectoriesIsWalkedOnce) {
  const struct {
    std::uint32_t offsets, entries, count;
    bool saved;
  } cases[] = {
      {16, 4000, 1, true},            // each entry names its own directory again
      {8000, 2600, 1, true},          // a 64 KiB block
      {16, 4000, 0x40000000, false},  // each entry claims offsets all over the block
      {8000, 2600, 0x40000000, false},
  };
  for (const bool be : {false, true}) {
    for (const auto& c : cases) {
      const Bytes old = fan_out_block(be, c.offsets, c.entries, c.count);
      ASSERT_LE(old.size(), 65533u - 6);
      const auto rewritten = rewrite_exif_block(old, merged_with(old, {{"UserComment", "c"}}), be);
      ASSERT_EQ(rewritten.has_value(), c.saved) << c.offsets << " " << c.count;
      if (!c.saved) {
        EXPECT_EQ(rewritten.error().text(),
                  "[ERR201] Invalid EXIF data: Too many directories or entries to keep them all");
        continue;
      }
      // The named directory stays where the offsets, copied as they were, lead.
      const std::size_t directory_at = 8 + 2 + 2 * 12 + 4 + 4 * std::size_t{c.offsets};
      EXPECT_EQ(Bytes(rewritten->begin() + static_cast<std::ptrdiff_t>(directory_at),
                      rewritten->begin() + static_cast<std::ptrdiff_t>(old.size())),
                Bytes(old.begin() + static_cast<std::ptrdiff_t>(directory_at), old.end()));
      EXPECT_EQ(parse_tiff_header(*rewritten)->tags.at("UserComment"), "c");
    }
  }
}

// A SubIFDs offset that names one of the block's own directories (here
// IFD1, which the next-IFD offset names too) follows it to its new place.
TEST(ExifRewriteTest, ASubIfdsOffsetNamingIfd1FollowsIt) {
  for (const bool be : {false, true}) {
    Bytes old = make_layout_block(be, {.ifd0 = {{0x0112, 3, 1, shorts(be, {1})}, {0x014A, 4, 1, longs(be, {0})}},
                                       .ifd1 = {{0x0103, 3, 1, shorts(be, {6})}},
                                       .thumbnail = {0xFF, 0xD8, 1, 2, 0xFF, 0xD9}});
    const std::uint32_t ifd1_at = read_u32(old, 8 + 2 + 2 * 12, be);
    const Bytes pointer = longs(be, {ifd1_at});
    std::copy(pointer.begin(), pointer.end(), old.begin() + 8 + 2 + 12 + 8);
    const auto rewritten = rewrite_exif_block(old, merged_with(old, {{"UserComment", std::string(200, 'u')}}), be);
    ASSERT_TRUE(rewritten.has_value()) << rewritten.error().text();
    const exif::IfdTree tree = exif::read_ifd_tree(*rewritten, read_u32(*rewritten, 4, be), be, exif::Reach::Whole);
    ASSERT_GE(tree.ifds[0].next, 0);
    const std::uint64_t new_ifd1_at = tree.ifds[tree.ifds[0].next].at;
    EXPECT_NE(new_ifd1_at, ifd1_at);
    const auto entry = std::find_if(tree.ifds[0].entries.begin(), tree.ifds[0].entries.end(),
                                    [](const exif::RawEntry& e) { return e.tag == 0x014A; });
    ASSERT_NE(entry, tree.ifds[0].entries.end());
    EXPECT_EQ(read_u32(entry->field, 0, be), new_ifd1_at);
  }
}

// Saves the block `times` times with a new user comment; the sizes.
std::vector<std::size_t> sizes_of_saves(Bytes block, int times) {
  const bool be = block[0] == 'M';
  std::vector<std::size_t> sizes;
  for (int i = 0; i < times; ++i) {
    const auto rewritten = rewrite_exif_block(
        block, merged_with(block, {{"UserComment", std::string(40, static_cast<char>('a' + i))}}), be);
    EXPECT_TRUE(rewritten.has_value()) << rewritten.error().text();
    if (!rewritten) break;
    block = *rewritten;
    sizes.push_back(block.size());
  }
  return sizes;
}

void set_note_count(Bytes& block, std::uint32_t count) {
  const bool be = block[0] == 'M';
  const exif::IfdTree tree = exif::read_ifd_tree(block, read_u32(block, 4, be), be, exif::Reach::Whole);
  const auto field_at = static_cast<std::size_t>(maker_note_entry(tree)->field.data() - block.data());
  const Bytes bytes = longs(be, {count});
  std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(field_at - 4));
}

// A whole note whose value the end of the block cuts through lost the rest
// of it: that stays zero. An offset that leads far past the end of a block
// that lost nothing is only damage, and the block does not grow for it.
TEST(ExifRewriteTest, OnlyWhatTheEndOfTheBlockCutsThroughIsKeptZero) {
  for (const bool be : {false, true}) {
    const std::uint32_t at = maker_note_at(block_with_note(be, Bytes(18, 0), {}));
    const auto note = [&](std::uint32_t value_at) {
      return joined({shorts(be, {1, 0x0001, 2}), longs(be, {16, value_at, 0})});
    };
    const Bytes whole = block_with_note(be, note(at + 18), bytes_of("value past note!"));
    const Bytes cut(whole.begin(), whole.begin() + at + 24);
    const auto rewritten = rewrite_exif_block(cut, merged_with(cut, {{"UserComment", std::string(300, 'c')}}), be);
    ASSERT_TRUE(rewritten.has_value()) << rewritten.error().text();
    ASSERT_GE(rewritten->size(), at + 34u);
    EXPECT_EQ(Bytes(rewritten->begin() + at + 18, rewritten->begin() + at + 34),
              joined({bytes_of("value "), Bytes(10, 0)}));

    const Bytes stray = block_with_note(be, note(at + 3000), {});
    const std::vector<std::size_t> sizes = sizes_of_saves(stray, 2);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_LT(sizes[0], stray.size() + 100);
  }
}

// A maker note whose count runs past the block (a cut-off segment) keeps the
// bytes it has, up to the end of the block or the block's own data after it.
TEST(ExifRewriteTest, AMakerNoteRunningPastTheBlockKeepsWhatItHas) {
  for (const bool be : {false, true}) {
    const struct {
      Bytes block;
      Bytes kept;
    } cases[] = {{block_with_note(be, bytes_of("QVC unknown layout"), {}), bytes_of("QVC unknown layout")},
                 // The user comment's value follows the note.
                 {camera_block(be), bytes_of("MAKERNOTE")}};
    for (auto [old, kept] : cases) {
      const std::uint32_t at = maker_note_at(old);
      set_note_count(old, 0x10000);
      const auto rewritten = rewrite_exif_block(old, merged_with(old, {{"UserComment", std::string(300, 'c')}}), be);
      ASSERT_TRUE(rewritten.has_value()) << rewritten.error().text();
      EXPECT_EQ(maker_note_at(*rewritten), at);
      const exif::IfdTree tree = exif::read_ifd_tree(*rewritten, read_u32(*rewritten, 4, be), be, exif::Reach::Whole);
      const exif::RawEntry* note = maker_note_entry(tree);
      ASSERT_NE(note, nullptr);
      EXPECT_EQ(Bytes(note->value.begin(), note->value.end()), kept);
      EXPECT_EQ(flatten(*rewritten).thumbnail, flatten(old).thumbnail);
    }
  }
}

// A note of which the block holds nothing past its entry's field (it starts
// past the end, or two bytes before it) is dropped like any value outside
// the block; everything else stays.
TEST(ExifRewriteTest, AMakerNoteTheBlockDoesNotHoldIsDropped) {
  for (const bool be : {false, true}) {
    const Bytes whole = camera_block(be);
    const exif::IfdTree tree = exif::read_ifd_tree(whole, 8, be, exif::Reach::Whole);
    const auto field_at = static_cast<std::ptrdiff_t>(maker_note_entry(tree)->field.data() - whole.data());
    for (const std::size_t note_at : {whole.size() + 10, whole.size() - 2, whole.size()}) {
      Bytes old = whole;
      const Bytes offset = longs(be, {static_cast<std::uint32_t>(note_at)});
      std::copy(offset.begin(), offset.end(), old.begin() + field_at);
      const auto rewritten = rewrite_exif_block(old, merged_with(old, {{"UserComment", "x"}}), be);
      ASSERT_TRUE(rewritten.has_value()) << rewritten.error().text();
      Flattened before = flatten(old), after = flatten(*rewritten);
      std::erase_if(before.entries, [](const auto& e) { return std::get<1>(e) == 0x927C || std::get<1>(e) == 0x9286; });
      std::erase_if(after.entries, [](const auto& e) { return std::get<1>(e) == 0x9286; });
      EXPECT_EQ(after.entries, before.entries);
      EXPECT_EQ(after.thumbnail, before.thumbnail);
    }
  }
}

// A plain-directory note (offsets from the TIFF header) whose entries name a
// text inside it, a text past its end and a directory further on.
Bytes note_reaching_past_itself(bool be, std::uint32_t at) {
  return joined({shorts(be, {3, 0x0001, 2}), longs(be, {8, at + 42}), shorts(be, {0x0002, 2}),
                 longs(be, {16, at + 150}), shorts(be, {0x0003, 13}), longs(be, {1, at + 200, 0}),
                 bytes_of(std::string_view("in note\0", 8)), Bytes(70, 'n')});
}

// A note cut off by the end of the block keeps what the block holds of it.
// What it claims past the cut (the rest of its own bytes, the text and the
// directory its entries name) stays zero rather than take the save's new
// values.
TEST(ExifRewriteTest, WhatACutOffNoteClaimsPastTheCutStaysZero) {
  for (const bool be : {false, true}) {
    const std::uint32_t at = maker_note_at(block_with_note(be, Bytes(120, 0), {}));
    const Bytes note = note_reaching_past_itself(be, at);
    ASSERT_EQ(note.size(), 120u);
    const Bytes whole = block_with_note(be, note, {});
    const Bytes old(whole.begin(), whole.begin() + at + 55);
    const auto rewritten = rewrite_exif_block(old, merged_with(old, {{"UserComment", std::string(300, 'c')}}), be);
    ASSERT_TRUE(rewritten.has_value()) << rewritten.error().text();
    EXPECT_EQ(parse_tiff_header(*rewritten)->tags.at("UserComment"), std::string(300, 'c'));
    const exif::IfdTree tree = exif::read_ifd_tree(*rewritten, read_u32(*rewritten, 4, be), be, exif::Reach::Whole);
    const exif::RawEntry* entry = maker_note_entry(tree);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(read_u32(entry->field, 0, be), at);
    EXPECT_EQ(Bytes(entry->value.begin(), entry->value.end()), Bytes(note.begin(), note.begin() + 55));
    ASSERT_GE(rewritten->size(), at + 206u);
    for (const auto& [from, to] : {std::pair{55u, 120u}, {150u, 166u}, {200u, 206u}}) {
      EXPECT_EQ(Bytes(rewritten->begin() + at + from, rewritten->begin() + at + to), Bytes(to - from, 0)) << from;
    }
    const std::vector<std::size_t> sizes = sizes_of_saves(old, 5);
    ASSERT_EQ(sizes.size(), 5u);
    for (std::size_t i = 2; i < sizes.size(); ++i) EXPECT_EQ(sizes[i], sizes[1]) << i;
  }
}

// What a note seems to claim is believed only outside the block's own
// directories and values, which are laid out anew; so the block does not grow
// from one save to the next, and what the note really reaches stays.
TEST(ExifRewriteTest, SavingAgainDoesNotGrowABlockWhoseNoteClaimsTooMuch) {
  for (const bool be : {false, true}) {
    // A Sony note whose directory is in the other byte order, as converters
    // leave it: one entry whose value lies past the note.
    const Bytes sony = joined(
        {bytes_of(std::string_view("SONY DSC \0\0\0", 12)), shorts(!be, {1, 0x2001, 7}), longs(!be, {16, 0, 0})});
    const Bytes sony_value = bytes_of("sony data past!");
    // A plain directory whose one entry claims more bytes than the block holds,
    // from the start of the block.
    const Bytes greedy = joined({shorts(be, {1, 0x0001, 7}), longs(be, {0x00100000, 8, 0})});
    for (const auto& [note, beyond] : {std::pair{sony, sony_value}, std::pair{greedy, Bytes{}}}) {
      // The note, with what it reaches and more behind it.
      Bytes old = block_with_note(be, note, joined({sony_value, bytes_of("and a tail")}));
      const std::uint32_t at = maker_note_at(old);
      if (!beyond.empty()) {
        const Bytes value_at = longs(!be, {static_cast<std::uint32_t>(at + note.size())});
        std::copy(value_at.begin(), value_at.end(), old.begin() + static_cast<std::ptrdiff_t>(at + 12 + 2 + 8));
      }
      const std::vector<std::size_t> sizes = sizes_of_saves(old, 5);
      ASSERT_EQ(sizes.size(), 5u);
      for (std::size_t i = 2; i < sizes.size(); ++i) EXPECT_EQ(sizes[i], sizes[1]) << i;
      EXPECT_LT(sizes[1], old.size() + 200);
      const auto rewritten = rewrite_exif_block(old, merged_with(old, {{"UserComment", "x"}}), be);
      ASSERT_TRUE(rewritten.has_value());
      const auto kept_end = static_cast<std::ptrdiff_t>(at + note.size() + beyond.size());
      EXPECT_EQ(Bytes(rewritten->begin() + at, rewritten->begin() + kept_end),
                Bytes(old.begin() + at, old.begin() + kept_end));
    }
  }
}

}  // namespace
}  // namespace ordavine
