// xmllint and exiv2 as independent readers of the packets the builder makes.
#include <gtest/gtest.h>

#include "oracle_support.hpp"
#include "ordavine/xmp.hpp"

namespace ordavine {
namespace {

using namespace test;

// The sets run from an empty one to one that fills nearly the same names in both the iptc and xmp
// maps, so the builder also has to cope with two sources for one property.
std::vector<TagSet> sample_sets() {
  // Holds markup characters, both quotes, control characters, and three- and four-byte UTF-8. XML
  // 1.0 allows tab, newline and carriage return but not 0x01, 0x02 or 0x1F, even as character
  // references, so escaping alone can't make this text well-formed.
  const std::string awkward = std::string("a<b>&\"c\" 'd' \x01\x02\x1F\t\n\r end ") + "\xE5\x86\x99 \xF0\x9F\x98\x80";
  return {
      {},
      {.keyword_list = {"sea", "", awkward}},
      {.iptc = {{"Title", awkward}, {"Byline", "B"}, {"Creator", "C"}, {"Rights", "R"}, {"Copyright", "C2"},
                {"Caption", awkward}, {"Description", "D"}, {"Keywords", "a,b"}, {"Headline", "H"}},
       .xmp = {{"Title", "T"}, {"Rights", awkward}, {"Description", "D"}, {"Creator", "C"}, {"Subject", awkward},
               {"Keywords", awkward}, {"Headline", awkward}, {"UserComment", "{\"a\":\"<&>\"}"},
               {"Caption-Abstract", awkward}, {"CreateDate", "2024-01-02T03:04:05"}, {"ModifyDate", "2024-01-02"},
               {"Orientation", "6"}}},
      {.keyword_list = {"k"}, .xmp = {{"Subject", "x, y"}, {"CreateDate", std::string("a\x01z", 3)}}},
  };
}

TEST(XmpOracleTest, EveryPacketIsWellFormedXml) {
  ScratchFolder folder;
  int index = 0;
  for (const TagSet& set : sample_sets()) {
    const auto packet = build_xmp_packet(set);
    // The empty set must yield a packet too.
    ASSERT_TRUE(packet.has_value());
    const auto file = folder.path() / ("packet-" + std::to_string(index++) + ".xml");
    write_bytes(file, Bytes(packet->begin(), packet->end()));
    // Error output is folded into the captured text so that a failure shows the parser's message
    // beside the packet.
    const auto lint = run_command("xmllint --noout '" + file.string() + "' 2>&1");
    EXPECT_EQ(lint.status, 0) << lint.output << *packet;
  }
}

TEST(XmpOracleTest, Exiv2ReadsTitlesAndKeywordsOfAFullPacket) {
  ScratchFolder folder;
  TagSet set;
  set.keyword_list = {"sea", "sky"};
  set.iptc = {{"Title", "Harbour"}, {"Description", "Boats"}};
  set.xmp = {{"Title", "Harbour"}, {"Description", "Boats"}, {"Subject", "sea,sky"}, {"Headline", "Harbour"},
             {"UserComment", "{\"k\":1}"}};
  const auto packet = build_xmp_packet(set);
  ASSERT_TRUE(packet.has_value());
  const auto file = folder.path() / "xmp.jpg";
  // The packet goes into an APP1 segment behind the XMP identifier, because exiv2 is given a
  // picture here and not bare XML.
  write_bytes(file, with_app1(plain_jpeg(folder), kXmpIdentifier, Bytes(packet->begin(), packet->end())));
  const auto read = run_command("exiv2 -px '" + file.string() + "' 2>&1");
  EXPECT_EQ(read.output.find("Error"), std::string::npos) << read.output;
  EXPECT_NE(read.output.find("Xmp.dc.title"), std::string::npos) << read.output;
  EXPECT_NE(read.output.find("Harbour"), std::string::npos) << read.output;
  // No input holds this text: Subject is "sea,sky" without a space. The space comes from exiv2
  // joining separate items, so a single unsplit item would fail here.
  EXPECT_NE(read.output.find("sea, sky"), std::string::npos) << read.output;
  EXPECT_NE(read.output.find("Xmp.xmp.UserComment"), std::string::npos) << read.output;
}

}  // namespace
}  // namespace ordavine
