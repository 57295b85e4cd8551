/*
 * Pins down the path rules as tables of text: joining, extension, name and parent. No case touches
 * the disk, and a missing part is nullopt, which differs from an empty one.
 */
#include "runtime/path_text.hpp"

#include <gtest/gtest.h>

namespace {

using lexin::file_extension;
using lexin::file_name;
using lexin::parent_path;

TEST(PathText, JoinAddsOneSeparator) {
    EXPECT_EQ(lexin::join_path("/p", "a.jpg"), "/p/a.jpg");
    EXPECT_EQ(lexin::join_path("/p/", "a.jpg"), "/p/a.jpg");
    EXPECT_EQ(lexin::join_path("/", "a.jpg"), "/a.jpg");
    EXPECT_EQ(lexin::join_path("", "a.jpg"), "a.jpg");
}

TEST(PathText, ExtensionRule) {
    struct Case { const char* name; std::optional<std::string_view> extension; };
    // The extension follows the last dot, unless that dot comes first: "f." has an empty one,
    // ".jpg" has none, and "..jpg" splits at its second dot into "." and "jpg".
    const Case cases[] = {
        {"a.jpg", "jpg"}, {"archive.tar.png", "png"}, {"f.", ""}, {".jpg", std::nullopt},
        {"e", std::nullopt}, {"..", std::nullopt}, {"..jpg", "jpg"}, {"._a.jpg", "jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(file_extension(c.name), c.extension) << c.name;
}

TEST(PathText, NameAndParent) {
    struct Case { const char* path; std::optional<std::string_view> name; std::string_view parent; };
    const Case cases[] = {
        {"/photos/cat.JPG", "cat.JPG", "/photos"},
        {"/photos/cat.JPG/", "cat.JPG", "/photos"},
        {"/photos//cat.JPG", "cat.JPG", "/photos"},
        {"/photos/cat.JPG/.", "cat.JPG", "/photos"},
        {"/a.jpg", "a.jpg", "/"},
        {"a.jpg", "a.jpg", ""},
        {"", std::nullopt, ""},
        {"/", std::nullopt, ""},
        {"/p/..", std::nullopt, ""},
        {".", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_name(c.path), c.name) << c.path;
        // The parent is checked only for paths that have a name.
        if (c.name) {
            EXPECT_EQ(parent_path(c.path), c.parent) << c.path;
        }
    }
}

}  // namespace
