/*
 * Checks the bridge between TagSet and the application's JSON in both directions. On reading,
 * image_tags_from chooses one value for each field from the EXIF and XMP maps and the keyword
 * list, decodes XML escapes and derives the types from the path. On writing, tag_set_to_write
 * spreads a title, a description, keywords and a comment over the EXIF, IPTC and XMP maps. Many of
 * the tests compare whole maps or objects, so an extra key fails them as surely as a missing one.
 */
#include "metadata/ordavine_bridge.hpp"

#include <gtest/gtest.h>

using lexin::json::Json;
using ordavine::TagSet;

namespace {

// Removes the two fields that come from the path, so that whole-object comparisons deal with tag
// values only.
Json tags_of(const TagSet& tags, const char* path = "/p/a.jpg") {
    Json out = lexin::image_tags_from(tags, path);
    out.erase("MIMEType");
    out.erase("FileType");
    return out;
}

}  // namespace

TEST(ImageTags, HeadlineWinsOverTitleAndCaptionOverDescription) {
    TagSet tags;
    tags.xmp = {{"Headline", "H"}, {"Title", "T"}, {"Caption-Abstract", "C"}, {"Description", "D"}};
    EXPECT_EQ(tags_of(tags), Json::parse(R"({"Headline":"H","Title":"H","Caption-Abstract":"C","Description":"C"})"));
    // The assignment replaces the whole map. With Headline and Caption-Abstract gone, Title and
    // Description keep their own values, and the missing names are not filled in from them.
    tags.xmp = {{"Title", "T"}, {"Description", "D"}};
    EXPECT_EQ(tags_of(tags), Json::parse(R"({"Title":"T","Description":"D"})"));
}

TEST(ImageTags, KeywordsAreTheListAsItStandsAndAbsentWhenEmpty) {
    TagSet tags;
    // An empty list gives no key at all, not an empty array.
    EXPECT_FALSE(tags_of(tags).contains("Keywords"));
    tags.keyword_list = {" lead", "b"};
    EXPECT_EQ(tags_of(tags)["Keywords"], Json::parse(R"([" lead","b"])"));
}

// XMP keeps its escapes; what the page shows and exports is the text as the
// user wrote it, so a later save escapes it only once.
TEST(ImageTags, XmpValuesAreShownUnescaped) {
    TagSet tags;
    // Named, decimal and hexadecimal forms of the apostrophe must all decode to the same
    // character.
    tags.xmp = {{"Title", "Children&apos;s &amp; dogs &#39;x&#x27;"}};
    tags.keyword_list = {"a&amp;b"};
    const Json out = tags_of(tags);
    EXPECT_EQ(out["Title"], "Children's & dogs 'x'");
    EXPECT_EQ(out["Keywords"][0], "a&b");
}

// An absent value differs from an empty one: nullopt leaves the key out of the map, and as
// expected result means that the output has no UserComment.
struct CommentCase {
    std::optional<std::string> exif;
    std::optional<std::string> xmp;
    std::optional<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing case, so it
// has to stay in the namespace of its type.
void PrintTo(const CommentCase& c, std::ostream* os) {
    *os << "exif=" << c.exif.value_or("<absent>") << " xmp=" << c.xmp.value_or("<absent>");
}

class UserComment : public ::testing::TestWithParam<CommentCase> {};

TEST_P(UserComment, ComesFromExifElseFromARecordInXmp) {
    TagSet tags;
    if (GetParam().exif) tags.exif["UserComment"] = *GetParam().exif;
    if (GetParam().xmp) tags.xmp["UserComment"] = *GetParam().xmp;
    const Json out = tags_of(tags);
    // The default makes a missing key fail as a plain comparison with "<absent>", where at() would
    // throw.
    if (GetParam().expected) EXPECT_EQ(out.value("UserComment", "<absent>"), *GetParam().expected);
    else EXPECT_FALSE(out.contains("UserComment"));
}

// An EXIF comment wins even when it is empty, as the first case shows. An XMP comment counts only
// when it looks like a record: text in braces passes, and so does text that holds "lexinharbour"
// in quotes, but "plain words" and an empty value are left out.
INSTANTIATE_TEST_SUITE_P(
    Table, UserComment,
    ::testing::Values(CommentCase{"", R"({"lexinharbour":"lexinharbour"})", ""},
                      CommentCase{"camera text", std::nullopt, "camera text"},
                      CommentCase{std::nullopt, "{&quot;a&quot;:1}", R"({"a":1})"},
                      CommentCase{std::nullopt, "plain words", std::nullopt},
                      CommentCase{std::nullopt, "", std::nullopt},
                      CommentCase{std::nullopt, "x &quot;lexinharbour&quot;: 1", R"(x "lexinharbour": 1)"},
                      // One decoding pass: an escaped entity stays an entity.
                      CommentCase{std::nullopt, "{&amp;quot;}", "{&quot;}"}));

TEST(ImageTags, PixelSizeComesFromExif) {
    TagSet tags;
    tags.exif = {{"ImageWidth", "4000"}, {"ImageHeight", "3000"}};
    // The sizes stay text, as they stand in the tags, and do not become numbers.
    EXPECT_EQ(tags_of(tags), Json::parse(R"({"ImageWidth":"4000","ImageHeight":"3000"})"));
}

struct TypeCase {
    const char* path;
    const char* mime;
    const char* file_type;
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.path; }

class MimeAndFileType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(MimeAndFileType, FollowTheExtension) {
    // The tag set is empty, so the path is the only thing that can decide the two types.
    const Json out = lexin::image_tags_from(TagSet{}, GetParam().path);
    EXPECT_EQ(out["MIMEType"], GetParam().mime);
    EXPECT_EQ(out["FileType"], GetParam().file_type);
}

// FileType is the extension in upper case, also beyond ASCII, and is not unified: jpeg gives JPEG,
// not JPG. It is known for tif even though the MIME type falls back. A name that only begins with
// a dot has no extension and gives UNKNOWN, while "name." has an empty one and gives "".
INSTANTIATE_TEST_SUITE_P(Table, MimeAndFileType,
                         ::testing::Values(TypeCase{"/a/photo.JPG", "image/jpeg", "JPG"},
                                           TypeCase{"/a/b.jpeg", "image/jpeg", "JPEG"},
                                           TypeCase{"a.png", "image/png", "PNG"},
                                           TypeCase{"/a/scan.tif", "application/octet-stream", "TIF"},
                                           TypeCase{"/a/README", "application/octet-stream", "UNKNOWN"},
                                           TypeCase{"/a/.png", "application/octet-stream", "UNKNOWN"},
                                           TypeCase{"/a/name.", "application/octet-stream", ""},
                                           TypeCase{"/a/x.été", "application/octet-stream", "ÉTÉ"}));

TEST(TagSetToWrite, OneValueGoesUnderEveryNameTheWritersKnow) {
    // The maps differ on purpose here: EXIF gets no keywords, IPTC gets no comment, and the
    // resolutions go to EXIF alone.
    const TagSet tags = lexin::tag_set_to_write("T", "D", {"a", "b c"}, "{}");
    EXPECT_EQ(tags.exif, (ordavine::TagMap{{"Title", "T"}, {"Headline", "T"}, {"Description", "D"},
                                           {"UserComment", "{}"}, {"XResolution", "350"}, {"YResolution", "350"}}));
    EXPECT_EQ(tags.iptc,
              (ordavine::TagMap{{"Title", "T"}, {"Headline", "T"}, {"Description", "D"}, {"Keywords", "a,b c"}}));
    EXPECT_EQ(tags.xmp, (ordavine::TagMap{{"Title", "T"},
                                          {"Headline", "T"},
                                          {"Description", "D"},
                                          {"Caption-Abstract", "D"},
                                          {"Keywords", "a,b c"},
                                          {"Subject", "a,b c"},
                                          {"UserComment", "{}"}}));
    // The list keeps the items apart, which the joined text "a,b c" cannot do for an item that
    // itself holds a comma.
    EXPECT_EQ(tags.keyword_list, (std::vector<std::string>{"a", "b c"}));
}

struct JoinCase {
    std::vector<std::string> keywords;
    std::string joined;
};

class KeywordJoin : public ::testing::TestWithParam<JoinCase> {};

// Empty items keep their places, wherever they stand.
TEST_P(KeywordJoin, DependsOnTheItemsPositionOnly) {
    // Title, description and comment are empty, so only the keywords vary. at() throws when the
    // key is missing, so the case {""} also shows that a single empty keyword still writes the
    // key.
    const TagSet tags = lexin::tag_set_to_write("", "", GetParam().keywords, "");
    EXPECT_EQ(tags.iptc.at("Keywords"), GetParam().joined);
    EXPECT_EQ(tags.xmp.at("Keywords"), GetParam().joined);
    EXPECT_EQ(tags.xmp.at("Subject"), GetParam().joined);
}

// There is one comma fewer than there are items, whatever they hold: {"", "a", ""} has three items
// and gives ",a,".
INSTANTIATE_TEST_SUITE_P(Table, KeywordJoin,
                         ::testing::Values(JoinCase{{"a"}, "a"}, JoinCase{{"a", "b"}, "a,b"},
                                           JoinCase{{""}, ""}, JoinCase{{"", "a"}, ",a"},
                                           JoinCase{{"", ""}, ","}, JoinCase{{"a", "", "b"}, "a,,b"},
                                           JoinCase{{"a", ""}, "a,"}, JoinCase{{"", "a", ""}, ",a,"}));

// An empty value writes no key, unlike a list with one empty keyword; the two resolutions do not
// depend on the arguments.
TEST(TagSetToWrite, EmptyValuesGiveOnlyTheResolutions) {
    const TagSet tags = lexin::tag_set_to_write("", "", {}, "");
    EXPECT_EQ(tags.exif, (ordavine::TagMap{{"XResolution", "350"}, {"YResolution", "350"}}));
    EXPECT_TRUE(tags.iptc.empty());
    EXPECT_TRUE(tags.xmp.empty());
    EXPECT_TRUE(tags.keyword_list.empty());
}
