#include "jpeg/photoshop_iptc.hpp"

#include <gtest/gtest.h>

#include "common/md5.hpp"
#include "tags/test_bytes.hpp"

namespace ordavine::test {
namespace {

struct Dataset {
  int record, number;
  std::string value;
  bool operator==(const Dataset&) const = default;
};

Bytes record_of(const std::vector<Dataset>& datasets) {
  Bytes out;
  for (const Dataset& d : datasets) {
    out.insert(out.end(), {0x1C, static_cast<std::uint8_t>(d.record), static_cast<std::uint8_t>(d.number),
                           static_cast<std::uint8_t>(d.value.size() >> 8), static_cast<std::uint8_t>(d.value.size())});
    out.insert(out.end(), d.value.begin(), d.value.end());
  }
  return out;
}

Bytes resource(std::uint16_t id, const Bytes& data, std::string_view signature = "8BIM") {
  Bytes out =
      concat({text_bytes(signature), {static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0, 0}});
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(data.size() >> shift));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() % 2) out.push_back(0);
  return out;
}

const Bytes kHeader = text_bytes({"Photoshop 3.0\0", 14});
const Bytes kResolution = resource(0x03ED, Bytes(16, 7));

Bytes payload(const Bytes& record, bool with_digest) {
  return concat({kHeader, resource(0x0404, record), kResolution, with_digest ? resource(0x0425, Bytes(16, 0)) : Bytes{}});
}

// The datasets of the payload's IPTC resource, read back independently.
std::vector<Dataset> datasets_of(const Bytes& payload, Bytes* digest = nullptr) {
  std::vector<Dataset> out;
  for (std::size_t at = kHeader.size(); at + 12 <= payload.size();) {
    const int id = payload[at + 4] << 8 | payload[at + 5];
    const std::size_t size = std::size_t{payload[at + 8]} << 24 | payload[at + 9] << 16 | payload[at + 10] << 8 | payload[at + 11];
    const Bytes data(payload.begin() + static_cast<std::ptrdiff_t>(at + 12),
                     payload.begin() + static_cast<std::ptrdiff_t>(at + 12 + size));
    if (id == 0x0425 && digest) *digest = data;
    for (std::size_t d = 0; id == 0x0404 && d + 5 <= data.size();) {
      const std::size_t length = data[d + 3] << 8 | data[d + 4];
      out.push_back({data[d + 1], data[d + 2], std::string(data.begin() + static_cast<std::ptrdiff_t>(d + 5),
                                                           data.begin() + static_cast<std::ptrdiff_t>(d + 5 + length))});
      d += 5 + length;
    }
    at += 12 + size + size % 2;
  }
  return out;
}

// The update of one segment's payload, which must not fail and stays one segment.
std::optional<Bytes> updated_app13(const Bytes& payload, const TextCopies& copies,
                                   const std::optional<PrintResolution>& resolution = {}) {
  const std::vector<std::span<const std::uint8_t>> payloads{payload};
  auto plans = updated_photoshop_app13s(payloads, copies, resolution);
  EXPECT_TRUE(plans) << plans.error().text();
  if (!plans || !plans->front()) return std::nullopt;
  EXPECT_EQ(plans->front()->size(), 1u);
  return plans->front()->front();
}

const TextCopies kCopies{"Neuer Titel 新", "Beschreibung", std::vector<std::string>{"eins", "zwei", "drei"}};

TEST(PhotoshopIptc, ReplacesTheCopiesInUtf8AndKeepsTheRest) {
  const std::vector<Dataset> old = {{2, 0, std::string("\0\4", 2)}, {2, 5, "alt"}, {2, 25, "a"}, {2, 25, "b"},
                                    {2, 90, "Z\xFCrich"}, {2, 105, "alte Schlagzeile"}, {2, 120, "alte Beschreibung"}};
  const auto updated = updated_app13(payload(record_of(old), true), kCopies);
  ASSERT_TRUE(updated);
  Bytes digest;
  const auto now = datasets_of(*updated, &digest);
  const std::vector<Dataset> expected = {{1, 90, "\x1B%G"}, {2, 0, std::string("\0\4", 2)}, {2, 5, "Neuer Titel 新"},
                                         {2, 25, "eins"}, {2, 25, "zwei"}, {2, 25, "drei"}, {2, 90, "Zürich"},
                                         {2, 105, "Neuer Titel 新"}, {2, 120, "Beschreibung"}};
  EXPECT_EQ(now, expected);
  EXPECT_EQ(digest, [&] {
    const auto md = md5(record_of(expected));
    return Bytes(md.begin(), md.end());
  }());
  const Bytes resolution_kept = kResolution;
  EXPECT_NE(std::search(updated->begin(), updated->end(), resolution_kept.begin(), resolution_kept.end()), updated->end());
}

// A title that stays, in the old character set, is converted with the rest.
TEST(PhotoshopIptc, TextsNotWrittenFollowTheRecordIntoUtf8) {
  const std::vector<Dataset> old = {{2, 5, "Gr\xFC\xDF" "e"}, {2, 120, "alt"}};
  const auto updated = updated_app13(payload(record_of(old), false), TextCopies{{}, "neu 新", {}});
  ASSERT_TRUE(updated);
  EXPECT_EQ(datasets_of(*updated), (std::vector<Dataset>{{1, 90, "\x1B%G"}, {2, 5, "Grüße"}, {2, 120, "neu 新"}}));
}

// Many programs write UTF-8 without saying so; readers take a record that
// names no character set and whose texts are all well-formed UTF-8 as UTF-8,
// and so do its texts stay. A record that names another set is converted.
TEST(PhotoshopIptc, TextsAlreadyInUtf8StayAsTheyAre) {
  struct Case {
    std::vector<Dataset> old, expected;
  };
  const Case cases[] = {
      {{{2, 5, "alt"}, {2, 80, "Jos\xC3\xA9"}, {2, 90, "Z\xC3\xBCrich"}},
       {{1, 90, "\x1B%G"}, {2, 5, "neu 新"}, {2, 80, "José"}, {2, 90, "Zürich"}}},
      {{{1, 90, "\x1B.A"}, {2, 5, "alt"}, {2, 90, "Z\xC3\xBCrich"}},
       {{1, 90, "\x1B%G"}, {2, 5, "neu 新"}, {2, 90, "Z\xC3\x83\xC2\xBCrich"}}},
  };
  for (const Case& c : cases) {
    const auto updated = updated_app13(payload(record_of(c.old), false), TextCopies{"neu 新", {}, {}});
    ASSERT_TRUE(updated);
    EXPECT_EQ(datasets_of(*updated), c.expected);
  }
}

TEST(PhotoshopIptc, AsciiValuesLeaveTheCharacterSetAlone) {
  const std::vector<Dataset> old = {{2, 5, "alt"}, {2, 90, "Z\xFCrich"}};
  const auto updated = updated_app13(payload(record_of(old), false), TextCopies{"plain", {}, {}});
  ASSERT_TRUE(updated);
  EXPECT_EQ(datasets_of(*updated), (std::vector<Dataset>{{2, 5, "plain"}, {2, 90, "Z\xFCrich"}}));
}

TEST(PhotoshopIptc, LongValuesAreCutAtACharacterWithinTheLimits) {
  std::string long_title(30, 'x');
  for (int i = 0; i < 20; ++i) long_title += "新";  // three bytes each
  const auto updated = updated_app13(payload(record_of({{2, 5, "alt"}}), false), TextCopies{long_title, {}, {}});
  ASSERT_TRUE(updated);
  EXPECT_EQ(datasets_of(*updated).back().value, long_title.substr(0, 30 + 11 * 3));
}

// ResolutionInfo: 16.16 pixels per inch and two display units, twice.
Bytes resolution_info(std::uint32_t x, std::uint32_t y) {
  Bytes out;
  for (const std::uint32_t value : {x, y}) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
    out.insert(out.end(), {0, 2, 0, 1});
  }
  return out;
}

TEST(PhotoshopIptc, TheResolutionResourceFollowsTheWrittenResolution) {
  const Bytes record = record_of({{2, 90, "City"}});
  const Bytes old = concat({kHeader, resource(0x0404, record), resource(0x03ED, resolution_info(72 << 16, 72 << 16))});
  const auto per_inch = updated_app13(old, TextCopies{}, PrintResolution{350, 300, false});
  ASSERT_TRUE(per_inch);
  EXPECT_EQ(*per_inch, concat({kHeader, resource(0x0404, record), resource(0x03ED, resolution_info(350 << 16, 300 << 16))}));
  // Always pixels per inch inside; the display units stay.
  const auto per_centimetre = updated_app13(old, TextCopies{}, PrintResolution{100, 100, true});
  ASSERT_TRUE(per_centimetre);
  EXPECT_EQ(*per_centimetre, concat({kHeader, resource(0x0404, record), resource(0x03ED, resolution_info(254 << 16, 254 << 16))}));
  EXPECT_FALSE(updated_app13(old, TextCopies{}, PrintResolution{72, 72, false}));
  EXPECT_FALSE(updated_app13(concat({kHeader, resource(0x03ED, Bytes(12, 0))}), TextCopies{},
                                       PrintResolution{350, 350, false}));
}

TEST(PhotoshopIptc, CreatesNothingAndTouchesNothingItCannotRead) {
  const Bytes no_copies = payload(record_of({{2, 90, "City"}, {2, 116, "Copyright"}}), true);
  Bytes damaged = payload(record_of({{2, 5, "alt"}}), false);
  damaged[kHeader.size() + 12] = 0x1D;  // not a dataset marker
  Bytes cut = payload(record_of({{2, 5, "alt"}}), false);
  cut[kHeader.size() + 11] = 0xFF;  // a resource longer than the segment
  for (const Bytes& old : {no_copies, damaged, cut, text_bytes("Adobe_CM")}) {
    const std::vector<std::span<const std::uint8_t>> payloads{old};
    const auto updated = updated_photoshop_app13s(payloads, kCopies);
    EXPECT_FALSE(updated && updated->front());
  }
  EXPECT_FALSE(updated_app13(payload(record_of({{2, 5, "alt"}}), false), TextCopies{}));
}

Bytes digest_of(const Bytes& record) {
  const auto md = md5(record);
  return Bytes(md.begin(), md.end());
}

// Payloads of at most `longest` bytes after the identifier, cut wherever they fall.
std::vector<Bytes> split(const Bytes& resources, std::size_t longest) {
  std::vector<Bytes> out;
  for (std::size_t at = 0; at < resources.size(); at += longest) {
    const auto end = resources.begin() + static_cast<std::ptrdiff_t>(std::min(resources.size(), at + longest));
    out.push_back(concat({kHeader, Bytes(resources.begin() + static_cast<std::ptrdiff_t>(at), end)}));
  }
  return out;
}

std::vector<std::span<const std::uint8_t>> spans(const std::vector<Bytes>& payloads) {
  return {payloads.begin(), payloads.end()};
}

// Two records, the first with bytes after its last dataset that are no
// dataset: both take the copies, and everything else stays, the bytes too.
const Bytes kFirstRecord = record_of({{2, 5, "alt"}, {2, 80, "Erste"}});
const Bytes kSecondRecord = record_of({{2, 5, "zweit"}, {2, 80, "Zweite"}, {2, 90, "Genf"}});
const Bytes kStray = text_bytes({"\x07stray\0", 7});
const Bytes kOldBlock = concat({resource(0x0404, concat({kFirstRecord, kStray})), resource(0x0404, kSecondRecord),
                                resource(0x0425, Bytes(16, 0))});
const Bytes kNewFirst = concat({record_of({{2, 5, "neu"}, {2, 80, "Erste"}}), kStray});
const Bytes kNewBlock = concat({resource(0x0404, kNewFirst),
                                resource(0x0404, record_of({{2, 5, "neu"}, {2, 80, "Zweite"}, {2, 90, "Genf"}})),
                                resource(0x0425, digest_of(kNewFirst))});
const TextCopies kTitle{"neu", {}, {}};

TEST(PhotoshopIptc, EveryRecordTakesTheCopiesAndKeepsWhatFollowsItsDatasets) {
  const std::vector<Bytes> old = {concat({kHeader, kOldBlock})};
  const auto plans = updated_photoshop_app13s(spans(old), kTitle);
  ASSERT_TRUE(plans);
  EXPECT_EQ(*plans, (std::vector<PhotoshopPlan>{std::vector<Bytes>{concat({kHeader, kNewBlock})}}));
}

// Writers continue a block that does not fit one segment in the next one,
// cutting it anywhere: it is read as one, and cut again where it must be.
TEST(PhotoshopIptc, ABlockContinuedInTheNextSegmentIsUpdatedAsOne) {
  const std::vector<Bytes> old = split(kOldBlock, 20);
  const auto plans = updated_photoshop_app13s(spans(old), kTitle);
  ASSERT_TRUE(plans);
  std::vector<PhotoshopPlan> expected(old.size(), std::vector<Bytes>{});
  expected.front() = std::vector<Bytes>{concat({kHeader, kNewBlock})};
  EXPECT_EQ(*plans, expected);

  const Bytes large = record_of({{2, 5, "alt"}, {2, 40, std::string(30000, 'i')}, {2, 115, std::string(30000, 's')},
                                 {2, 116, std::string(30000, 'c')}});
  const std::vector<Bytes> long_old = split(resource(0x0404, large), 65519);
  ASSERT_EQ(long_old.size(), 2u);
  const auto long_plans = updated_photoshop_app13s(spans(long_old), kTitle);
  ASSERT_TRUE(long_plans);
  Bytes new_large = large;
  new_large[5] = 'n', new_large[6] = 'e', new_large[7] = 'u';
  EXPECT_EQ(*long_plans, (std::vector<PhotoshopPlan>{split(resource(0x0404, new_large), 65519), std::vector<Bytes>{}}));
}

// Refused when there is something to write, left alone when there is not.
TEST(PhotoshopIptc, ARecordThatCannotBeReadWholeRefusesTheTexts) {
  Bytes past_the_end = concat({kHeader, resource(0x0404, kFirstRecord)});
  past_the_end[kHeader.size() + 11] += 1;  // the resource claims a byte more than there is
  const Bytes blocks[] = {
      concat({kHeader, resource(0x0404, concat({kFirstRecord, text_bytes("\x07\x1C\x02")}))}),  // a dataset might start there
      concat({kHeader, resource(0x0404, Bytes(kFirstRecord.begin(), kFirstRecord.end() - 2))}),  // its last dataset cut short
      past_the_end,
  };
  for (const Bytes& block : blocks) {
    const std::vector<Bytes> old = {block};
    const auto refused = updated_photoshop_app13s(spans(old), kTitle);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text().rfind("[ERR203] Invalid IPTC data: ", 0), 0u) << refused.error().text();
    const auto untouched = updated_photoshop_app13s(spans(old), TextCopies{});
    ASSERT_TRUE(untouched);
    EXPECT_EQ(*untouched, std::vector<PhotoshopPlan>(1));
  }
  // A resource that runs into a block of its own in the next segment does not continue there.
  Bytes overrun = concat({kHeader, resource(0x0404, kFirstRecord)});
  overrun[kHeader.size() + 11] += 3;
  const std::vector<Bytes> two = {overrun, concat({kHeader, kResolution, resource(0x0404, kSecondRecord)})};
  EXPECT_FALSE(updated_photoshop_app13s(spans(two), kTitle));
}

// ImageReady and other Adobe programs sign resources of their own among
// Photoshop's: the record after them takes the copies, and they keep their
// bytes, one with the IPTC resource's id included.
TEST(PhotoshopIptc, ResourcesOfEverySignatureAreReadAndKept) {
  const Bytes others = concat({resource(0x1B58, text_bytes("slices"), "MeSa"), resource(0x0404, kSecondRecord, "MeSa"),
                               resource(0x0001, Bytes(5, 1), "PHUT"), resource(0x0002, Bytes(3, 2), "AgHg"),
                               resource(0x0003, Bytes(2, 3), "DCSR")});
  const Bytes old = concat({kHeader, others, resource(0x0404, kFirstRecord), resource(0x0425, Bytes(16, 0))});
  const auto updated = updated_app13(old, kTitle);
  ASSERT_TRUE(updated);
  const Bytes record = record_of({{2, 5, "neu"}, {2, 80, "Erste"}});
  EXPECT_EQ(*updated, concat({kHeader, others, resource(0x0404, record), resource(0x0425, digest_of(record))}));
}

// A block split between segments at a resource's end is one block all the
// same: the digest in the second follows the record in the first.
TEST(PhotoshopIptc, SegmentsSplitBetweenResourcesAreUpdatedAsOne) {
  const std::vector<Bytes> old = {concat({kHeader, resource(0x0404, kFirstRecord)}),
                                  concat({kHeader, kResolution, resource(0x0425, Bytes(16, 0))})};
  const auto plans = updated_photoshop_app13s(spans(old), kTitle);
  ASSERT_TRUE(plans);
  const Bytes record = record_of({{2, 5, "neu"}, {2, 80, "Erste"}});
  const Bytes block = concat({kHeader, resource(0x0404, record), kResolution, resource(0x0425, digest_of(record))});
  EXPECT_EQ(*plans, (std::vector<PhotoshopPlan>{std::vector<Bytes>{block}, std::vector<Bytes>{}}));
}

// A segment that a thumbnail fills nearly to its limit goes on in a second
// one when the new texts make it longer.
TEST(PhotoshopIptc, ABlockThatOutgrowsItsSegmentGoesOnInTheNext) {
  const Bytes thumbnail = resource(0x040C, Bytes(65486, 9));
  const std::vector<Bytes> old = {concat({kHeader, resource(0x0404, record_of({{2, 5, "alt"}})), thumbnail})};
  ASSERT_EQ(old.front().size(), 65532u);  // a length field of 65534: one byte from full
  const TextCopies copies{"ein längerer Titel", {}, {}};
  const auto plans = updated_photoshop_app13s(spans(old), copies);
  ASSERT_TRUE(plans);
  const Bytes record = record_of({{1, 90, "\x1B%G"}, {2, 5, "ein längerer Titel"}});
  const auto expected = split(concat({resource(0x0404, record), thumbnail}), 65519);
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(*plans, (std::vector<PhotoshopPlan>{expected}));
}

}  // namespace
}  // namespace ordavine::test
