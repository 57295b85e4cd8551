// exiftool as an independent reader of the EXIF blocks the writer makes and
// of camera-style blocks after a rewrite.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "oracle_support.hpp"
#include "ordavine/exif.hpp"

namespace ordavine {
namespace {

using namespace test;
using nlohmann::json;

// Runs exiftool on one file and returns its tags as a JSON object. With -j exiftool prints an
// array holding one object for each file, hence at(0). A failed run is reported with its output,
// but EXPECT does not stop there, so parsing may then throw.
json exiftool_json(const std::filesystem::path& file, const std::string& options) {
  // The single quotes keep a path with spaces together; a path that itself holds a single quote
  // would break the command.
  const auto result = run_command("exiftool -j " + options + " '" + file.string() + "'");
  EXPECT_EQ(result.status, 0) << result.output;
  return json::parse(result.output).at(0);
}

TEST(ExifOracleTest, ExiftoolReadsTheWrittenValues) {
  // Numbers are given as text in the forms the writer accepts, with or without a denominator. The
  // last entry has no EXIF tag, and the block must still be built.
  const TagMap tags = {{"Make", "Canon"},
                       {"Model", "EOS \xE5\x86\x99"},
                       {"Orientation", "6"},
                       {"XResolution", "350"},
                       {"YResolution", "350"},
                       {"ResolutionUnit", "2"},
                       {"UserComment", "{\"title\":\"T\",\"keywords\":[\"a\",\"b\"]}"},
                       {"ExifVersion", "0230"},
                       {"ExposureTime", "1/125"},
                       {"FNumber", "28/10"},
                       {"ISO", "200"},
                       {"DateTimeOriginal", "2024:01:02 03:04:05"},
                       {"ImageUniqueID", "abc123"},
                       {"Title", "not an EXIF tag"}};
  ScratchFolder folder;
  const Bytes jpeg = plain_jpeg(folder);
  // The same tags are written in both byte orders, and the values read back must not depend on the
  // order.
  for (const bool big_endian : {true, false}) {
    const auto block = build_exif_ifd(tags, big_endian);
    ASSERT_TRUE(block.has_value());
    const auto file = folder.path() / "written.jpg";
    write_bytes(file, with_app1(jpeg, kExifIdentifier, *block));
    // With -n exiftool prints plain numbers instead of descriptions, -a keeps duplicate tags, and
    // -G1 puts the directory before each name. The keys below therefore also check which directory
    // an entry was written to.
    const json read = exiftool_json(file, "-n -a -G1");
    EXPECT_FALSE(read.contains("ExifTool:Warning")) << read.dump();
    EXPECT_EQ(read.at("IFD0:Make"), "Canon");
    EXPECT_EQ(read.at("IFD0:Model"), "EOS \xE5\x86\x99");
    EXPECT_EQ(read.at("IFD0:Orientation"), 6);
    EXPECT_EQ(read.at("IFD0:XResolution"), 350);
    EXPECT_EQ(read.at("IFD0:YResolution"), 350);
    EXPECT_EQ(read.at("IFD0:ResolutionUnit"), 2);
    EXPECT_EQ(read.at("ExifIFD:UserComment"), "{\"title\":\"T\",\"keywords\":[\"a\",\"b\"]}");
    EXPECT_EQ(read.at("ExifIFD:ExifVersion"), "0230");
    // With -n a rational arrives as its quotient: 1/125 is 0.008, and 28/10 below is 2.8.
    EXPECT_EQ(read.at("ExifIFD:ExposureTime"), 0.008);
    EXPECT_EQ(read.at("ExifIFD:FNumber"), 2.8);
    EXPECT_EQ(read.at("ExifIFD:ISO"), 200);
    EXPECT_EQ(read.at("ExifIFD:DateTimeOriginal"), "2024:01:02 03:04:05");
    EXPECT_EQ(read.at("ExifIFD:ImageUniqueID"), "abc123");
    // The byte order mark at the start of the block: MM for big-endian, II for little-endian.
    EXPECT_EQ(read.at("File:ExifByteOrder"), big_endian ? "MM" : "II");
  }
}

// Every tag exiftool sees in the EXIF directories, thumbnail included.
json exif_directories(const std::filesystem::path& file) {
  // The -b option includes binary values such as the thumbnail, so its contents are compared and
  // not just its size.
  const json all = exiftool_json(file, "-b -a -G1 -n");
  json out = json::object();
  for (const auto& [key, value] : all.items()) {
    // A key without a colon, such as SourceFile, gives the whole key here, because find returns
    // npos; it matches no group and is left out.
    const std::string group = key.substr(0, key.find(':'));
    if (group == "IFD0" || group == "ExifIFD" || group == "GPS" || group == "InteropIFD" || group == "IFD1") {
      out[key] = value;
    }
  }
  return out;
}

TEST(ExifOracleTest, RewriteKeepsACameraBlockByteForByte) {
  ScratchFolder folder;
  const Bytes jpeg = plain_jpeg(folder);
  const auto thumbnail = folder.path() / "thumb.jpg";
  // The thumbnail is made by ImageMagick's convert, and exiftool embeds it below.
  ASSERT_EQ(run_command("convert -size 4x4 xc:blue '" + thumbnail.string() + "'").status, 0);

  for (const std::string order : {"II", "MM"}) {
    const auto camera = folder.path() / ("camera-" + order + ".jpg");
    // The plain JPEG has to be in place first, because exiftool edits this file where it stands.
    write_bytes(camera, jpeg);
    const auto made = run_command(
        "exiftool -q -overwrite_original -ExifByteOrder=" + order +
        " -Make=Canon -Model='EOS R' -XResolution=72 -YResolution=72 -ResolutionUnit=inches"
        " -ExposureTime=1/125 -FNumber=2.8 -ExposureCompensation=-1/3 -ExifVersion=0231 -ISO=400"
        " -UserComment=old -DateTimeOriginal='2023:05:06 07:08:09' -InteropIndex=R98"
        " -GPSLatitude=52.5163 -GPSLatitudeRef=N -GPSLongitude=13.3777 -GPSLongitudeRef=E -GPSAltitude=34.5"
        " '-ThumbnailImage<=" + thumbnail.string() + "' '" + camera.string() + "' 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;

    const Bytes old_block = exif_block_of(read_bytes(camera));
    ASSERT_FALSE(old_block.empty());
    auto old_tags = parse_tiff_header(old_block);
    ASSERT_TRUE(old_tags.has_value());
    // Starts from every text the reader gave, so the rewrite also receives the unchanged values in
    // the reader's form and must still leave their entries alone.
    TagMap merged = old_tags->tags;
    merged["UserComment"] = "{\"title\":\"new\"}";
    merged["XResolution"] = "350";
    merged["YResolution"] = "350";
    // Passing on the byte order that was read keeps II blocks II and MM blocks MM.
    const auto new_block = rewrite_exif_block(old_block, merged, old_tags->big_endian);
    ASSERT_TRUE(new_block.has_value()) << new_block.error().text();

    const auto rewritten = folder.path() / ("rewritten-" + order + ".jpg");
    // The camera's own APP1 segment is taken out first, so the file holds only the rewritten block
    // for exiftool to read.
    write_bytes(rewritten, with_app1(without_app1(read_bytes(camera)), kExifIdentifier, *new_block));

    json before = exif_directories(camera), after = exif_directories(rewritten);
    EXPECT_EQ(after.at("ExifIFD:UserComment"), "{\"title\":\"new\"}");
    EXPECT_EQ(after.at("IFD0:XResolution"), 350);
    EXPECT_EQ(after.at("IFD0:YResolution"), 350);
    // These checks keep the comparison below from passing emptily: a tag that exiftool had failed
    // to write would be missing on both sides and look equal.
    ASSERT_TRUE(before.contains("IFD1:ThumbnailImage")) << before.dump();
    ASSERT_TRUE(before.contains("GPS:GPSLatitude"));
    ASSERT_TRUE(before.contains("ExifIFD:ExposureCompensation"));
    // The thumbnail's offset moves with the block; its bytes compare above.
    for (const char* changed : {"ExifIFD:UserComment", "IFD0:XResolution", "IFD0:YResolution", "IFD1:ThumbnailOffset"}) {
      // The changed values were checked above, so they are removed from both sides; whatever else
      // differs, including a lost or added tag, fails the comparison.
      before.erase(changed);
      after.erase(changed);
    }
    EXPECT_EQ(after, before) << order;
    // Without -G1 the key has no group prefix, so it is "Warning" here and not "ExifTool:Warning".
    const json warnings = exiftool_json(rewritten, "-Warning");
    EXPECT_FALSE(warnings.contains("Warning")) << warnings.dump();
    // A second reader shows the stored fraction, which exiftool's 350 hides: the text "350" was
    // written with denominator 1.
    const auto exiv2 = run_command("exiv2 -q -Pv -K Exif.Image.XResolution '" + rewritten.string() + "' 2>&1");
    EXPECT_EQ(exiv2.output, "350/1\n");
  }
}

}  // namespace
}  // namespace ordavine
