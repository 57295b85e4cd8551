/*
 * Exercises read_tags and write_tags on small pictures built in a temporary folder. The tests put
 * a file there, write tags to it and then judge the result by reading the tags back, by comparing
 * raw bytes or by looking at what the folder holds. Between them they cover which inputs are
 * refused and with what error, how given tags merge with stored ones, and how a picture is
 * replaced through a side file without harm to its neighbours.
 */
#include "ordavine/tags_io.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "jpeg/jpeg_bytes.hpp"
#include "png/png_bytes.hpp"
#include "test_folder.hpp"

namespace ordavine::test {
namespace {

namespace fs = std::filesystem;

class TagsIo : public TestFolder {
 protected:
  // The title is placed in the XML as it stands, so it must not contain characters such as & or <.
  static Bytes jpeg_with_title(std::string_view title) {
    return concat({kSoi, kApp0, xmp_app1(std::string("<dc:title>") + std::string(title) + "</dc:title>"), kSof0, kScan});
  }
  static Bytes png() { return concat({kSignature, kIhdr, kIdat, kIend}); }
};

// Shaped as the application writes a picture: each text under several names of the three maps.
TagSet application_tags(const std::string& title, const std::string& description = "d",
                        std::vector<std::string> keywords = {}, const std::string& comment = "{}") {
  TagSet tags;
  std::string joined;
  // The comma goes before each keyword but the first: {"a&b", "<c>"} becomes "a&b,<c>".
  for (const auto& keyword : keywords) joined += (joined.empty() ? "" : ",") + keyword;
  for (TagMap* map : {&tags.exif, &tags.iptc, &tags.xmp}) {
    (*map)["Title"] = (*map)["Headline"] = title;
    (*map)["Description"] = description;
  }
  tags.xmp["Caption-Abstract"] = description;
  // Without keywords these names are left out instead of set to empty text, because a name that is
  // not given keeps the picture's own value.
  if (!keywords.empty()) tags.iptc["Keywords"] = tags.xmp["Keywords"] = tags.xmp["Subject"] = joined;
  tags.exif["UserComment"] = tags.xmp["UserComment"] = comment;
  tags.exif["XResolution"] = tags.exif["YResolution"] = "350";
  // The move comes last, as the joined text and the test for emptiness above still need the
  // keywords.
  tags.keyword_list = std::move(keywords);
  return tags;
}

TagSet titled(const std::string& title) { return application_tags(title, "d", {}, "{\"title\":\"" + title + "\"}"); }

TEST_F(TagsIo, MissingPictureIsNotFoundAndLeavesNoSideFile) {
  const std::string path = (folder_ / "photo.jpg").string();
  EXPECT_EQ(read_tags(path).error().text(), "[ERR004] File not found: " + path);
  EXPECT_EQ(write_tags(path, TagSet{}).error().text(), "[ERR004] File not found: " + path);
  EXPECT_FALSE(fs::exists(folder_ / "photo.tmp_b"));
  // A missing file is reported as missing even when its extension names an unsupported format, so
  // existence is settled before format.
  EXPECT_EQ(read_tags((folder_ / "a.gif").string()).error().kind(), MetadataError::Kind::FileNotFound);
}

TEST_F(TagsIo, ShortAndUnsupportedPictures) {
  // The five bytes are the JPEG start marker, an APP0 marker and half of that segment's two-byte
  // length.
  const std::string short_jpeg = put("a.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0});
  EXPECT_EQ(read_tags(short_jpeg).error().text(), "[ERR002] File corrupted: " + short_jpeg);
  const std::string gif = put("a.gif", text_bytes("GIF89a and more bytes"));
  EXPECT_EQ(read_tags(gif).error().text(), "[ERR103] Unsupported format: gif");
  EXPECT_EQ(write_tags(gif, TagSet{}).error().text(), "[ERR103] Unsupported format: gif");
}

// Neither a FIFO nor a device under a picture's name is read (a FIFO would block, /dev/zero never ends).
TEST_F(TagsIo, RefusesWhatIsNotARegularFile) {
  const std::string fifo = (folder_ / "pipe.jpg").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string device = (folder_ / "zero.png").string();
  // A link reaches a device without the privilege needed to create one. It also requires the check
  // to look at what the link leads to, not at the link itself.
  fs::create_symlink("/dev/zero", device);
  for (const std::string& path : {fifo, device}) {
    auto reading = std::async(std::launch::async, [&] { return read_tags(path); });
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(5)), std::future_status::ready) << path;
    EXPECT_EQ(reading.get().error().kind(), MetadataError::Kind::Io);
    auto writing = std::async(std::launch::async, [&] { return write_tags(path, TagSet{}); });
    ASSERT_EQ(writing.wait_for(std::chrono::seconds(5)), std::future_status::ready) << path;
    EXPECT_EQ(writing.get().error().kind(), MetadataError::Kind::Io);
  }
}

TEST_F(TagsIo, MergesTheGivenTagsOverThePicturesOwn) {
  const std::string path = put(
      "photo.jpg",
      concat({kSoi,
              xmp_app1("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                       "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'"
                       " xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'><dc:title>old</dc:title>"
                       "<dc:subject><rdf:Bag><rdf:li>kept</rdf:li></rdf:Bag></dc:subject>"
                       "<photoshop:Headline>head</photoshop:Headline></rdf:Description></rdf:RDF></x:xmpmeta>"),
              kSof0, kScan}));
  // An empty TagSet must act as no change: the title, headline and keyword stored in the packet
  // have to survive the rewrite.
  ASSERT_TRUE(write_tags(path, TagSet{}));
  auto tags = read_tags(path).value();
  EXPECT_EQ(tags.xmp.at("Title"), "old");
  EXPECT_EQ(tags.xmp.at("Headline"), "head");
  EXPECT_EQ(tags.keyword_list, std::vector<std::string>{"kept"});

  TagSet given;
  // Only the title and UserComment are given. Headline and keywords are absent here, so the checks
  // below show that a write replaces name by name and not the whole set.
  given.xmp["Title"] = given.iptc["Title"] = "new";
  given.exif["UserComment"] = "{\"title\":\"new\"}";
  ASSERT_TRUE(write_tags(path, given));
  tags = read_tags(path).value();
  EXPECT_EQ(tags.xmp.at("Title"), "new");
  EXPECT_EQ(tags.xmp.at("Headline"), "head");
  EXPECT_EQ(tags.keyword_list, std::vector<std::string>{"kept"});
  EXPECT_EQ(tags.exif.at("UserComment"), "{\"title\":\"new\"}");
}

TEST_F(TagsIo, WritingTheSameTagsTwiceGivesTheSameBytes) {
  // The texts hold characters that XML escapes, and others that take three and four bytes in
  // UTF-8. A value escaped again on the second write would change, as & to &amp; and then to
  // &amp;amp;, and the bytes would differ.
  const TagSet tags = application_tags("Fish & <chips> 'n' \"more\" 鱼 🐟", "x & y", {"a&b", "<c>"}, "{\"a\":\"&\"}");
  for (const auto& [name, bytes] : {std::pair{"once.jpg", jpeg_with_title("t")}, std::pair{"once.png", png()}}) {
    const std::string path = put(name, bytes);
    ASSERT_TRUE(write_tags(path, tags));
    const Bytes once = content(path);
    // This write starts from the first one's output, so it must replace the metadata already
    // stored there instead of adding a second copy.
    ASSERT_TRUE(write_tags(path, tags));
    EXPECT_EQ(content(path), once) << name;
  }
}

TEST_F(TagsIo, ReplacesThePictureWithANewFileOfTheSameMode) {
  const std::string path = put("photo.jpg", jpeg_with_title("t"));
  // A read-only picture can still be replaced, because renaming over it needs write permission on
  // the folder and not on the file.
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  ASSERT_TRUE(write_tags(path, titled("new")));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), 1);
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0444u);
  // Rewriting in place would keep the inode number, so a different one shows that a new file took
  // over the name.
  EXPECT_NE(status.st_ino, before.st_ino);
}

TEST_F(TagsIo, LeavesThePictureAloneWhenTheSideFileCannotBeMade) {
  // Root may create files in a folder without write permission, so the failure this test needs
  // would not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  const std::string path = put("photo.jpg", jpeg_with_title("t"));
  const Bytes before = content(path);
  // Read and search permission still let the picture be found and opened, but no new entry can be
  // made in the folder.
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  auto written = write_tags(path, titled("new"));
  // Restored before the assertions, since a failing ASSERT leaves the test at once and the folder
  // would stay unwritable.
  fs::permissions(folder_, fs::perms::owner_all);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), MetadataError::Kind::Io);
  EXPECT_EQ(content(path), before);
}

// A file cut short before its scan would come back shorter still: refused, untouched.
TEST_F(TagsIo, RefusesToRewriteAJpegThatDoesNotReachItsScan) {
  Bytes cut = jpeg_with_title("t");
  // Drops the whole scan and the last three bytes of the frame header before it, so the file ends
  // inside a segment.
  cut.resize(cut.size() - kScan.size() - 3);
  const std::string path = put("cut.jpg", cut);
  // The XMP segment lies before the cut, so reading still succeeds where writing must refuse.
  ASSERT_TRUE(read_tags(path));
  auto written = write_tags(path, titled("new"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), MetadataError::Kind::InvalidJpeg);
  EXPECT_EQ(content(path), cut);
  EXPECT_FALSE(fs::exists(folder_ / "cut.tmp_b"));
}

// A write's side file is its own: whatever stands at another name is not its business.
TEST_F(TagsIo, LeavesWhateverStandsAtTheOldSideFileNameAlone) {
  const std::string path = put("photo.jpg", jpeg_with_title("t"));
  // A directory that is not empty can be neither unlinked nor replaced by renaming a file onto it,
  // so a write that used this name would fail.
  fs::create_directories(folder_ / "photo.tmp_b" / "inside");
  ASSERT_TRUE(write_tags(path, titled("new")));
  EXPECT_TRUE(fs::is_directory(folder_ / "photo.tmp_b" / "inside"));
  EXPECT_EQ(read_tags(path).value().xmp.at("Title"), "new");
}

TEST_F(TagsIo, DoesNotFollowALinkAtTheSideFilesName) {
  const std::string path = put("photo.jpg", jpeg_with_title("t"));
  const std::string victim = put("victim.txt", text_bytes("precious"));
  // Opening photo.tmp_b for writing would follow the link and overwrite victim.txt.
  fs::create_symlink(victim, folder_ / "photo.tmp_b");
  ASSERT_TRUE(write_tags(path, titled("new")));
  EXPECT_EQ(content(victim), text_bytes("precious"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "photo.tmp_b"));
  EXPECT_EQ(read_tags(path).value().xmp.at("Title"), "new");
}

// a.jpg and a.png share a.tmp_b: parallel writes must still leave both pictures whole.
TEST_F(TagsIo, ParallelWritesOfPicturesSharingASideFile) {
  const std::string jpeg = put("a.jpg", jpeg_with_title("t"));
  const std::string png_path = put("a.png", png());
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) {
    writers.emplace_back([&, i] {
      // Odd threads write the JPEG and even ones the PNG, four each, so writers compete for the
      // same picture as well as across the two.
      const std::string& path = i % 2 ? jpeg : png_path;
      const std::string own = (i % 2 ? "jpeg " : "png ") + std::to_string(i);
      for (int round = 0; round < 10; ++round) EXPECT_TRUE(write_tags(path, titled(own)));
    });
  }
  // The threads hold references to the local paths, and the checks need the final files, so all of
  // them must finish first.
  for (auto& writer : writers) writer.join();
  auto jpeg_tags = read_tags(jpeg);
  auto png_tags = read_tags(png_path);
  ASSERT_TRUE(jpeg_tags && png_tags);
  // Which thread writes last is not fixed: the title may end in 1, 3, 5 or 7. Only the kind is
  // certain, and a PNG title here would mean the two writes were mixed up.
  EXPECT_EQ(jpeg_tags->xmp.at("Title").rfind("jpeg ", 0), 0u);
  EXPECT_EQ(png_tags->xmp.at("Title").rfind("png ", 0), 0u);
  // A JPEG starts with 0xFF and a PNG with 0x89, so the first byte tells whose content landed
  // under this name.
  EXPECT_EQ(content(jpeg).size() > 0 && content(jpeg)[0] == 0xFF, true);
  EXPECT_FALSE(fs::exists(folder_ / "a.tmp_b"));
}

}  // namespace
}  // namespace ordavine::test
