/*
 * Table-driven tests of the shell's rules on outside addresses, window size, page calls and
 * navigation, and picture requests. Most of them call a plain function row by row and print the
 * input of a failing row, so one bad row doesn't hide the rest. The asset test needs real files,
 * so its fixture builds a folder of pictures and near misses first and deletes it afterwards.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "shell/rules/asset_request.hpp"
#include "shell/rules/page_access.hpp"
#include "shell/rules/url_opener.hpp"
#include "shell/rules/window_size.hpp"

namespace lexin::shell {
namespace {

TEST(UrlOpener, AdmitsWebMailAndTelephoneAddressesOnly) {
    // Two characters must follow the prefix: xy passes as a web address and x fails, as ab and a
    // do after mailto. Length isn't enough for the web, since three slashes in a row leave no
    // host. Matching starts at the first byte and minds case, so a leading space is refused.
    const std::pair<const char*, bool> cases[] = {
        {"https://example.com", true},
        {"http://example.com/path?q=1", true},
        {"https://xy", true},
        {"https://x", false},
        {"mailto:someone@example.com", true},
        {"mailto:ab", true},
        {"mailto:a", false},
        {"tel:12345", true},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {" https://example.com", false},
        {"HTTPS://example.com", false},
        {"ftp://example.com", false},
        {"app://localhost/index.html", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(url_opener_allows(url), allowed) << url;
}

TEST(WindowSize, ShrinksToTheRoomOnlyWhereTheConfiguredSizeDoesNotFit) {
    const WindowSizes configured{.first = {1650, 1000}, .least = {1650, 1000}};
    const std::pair<Size, WindowSizes> cases[] = {
        {{1920, 1200}, configured},
        {{1650, 1000}, configured},
        {{2560, 1400}, configured},
        {{1440, 868}, {{1440, 868}, {1440, 868}}},     // 1440 x 900 less a panel
        {{1366, 728}, {{1366, 728}, {1366, 728}}},     // 1366 x 768 less a panel
        {{1920, 1000}, {{1650, 1000}, {1650, 1000}}},  // exactly tall enough
        {{1920, 980}, {{1650, 980}, {1650, 980}}},     // 1920 x 1080 less a tall panel: only the height shrinks
        {{1600, 1200}, {{1600, 1000}, {1600, 1000}}},
        {{0, -5}, {{1, 1}, {1, 1}}},                   // a monitor that reports nothing
    };
    for (const auto& [room, fitted] : cases) {
        // Each side is cut on its own to the smaller of the configured and the available length,
        // but not below 1: room of 1600 x 1200 gives 1600 x 1000, and 0 x -5 gives 1 x 1.
        const WindowSizes got = fit_window(configured, room);
        EXPECT_EQ(got, fitted) << room.width << "x" << room.height << " gave " << got.first.width << "x"
                               << got.first.height << ", least " << got.least.width << "x" << got.least.height;
    }
    // A least size below the first stays where it fits.
    EXPECT_EQ(fit_window({{1650, 1000}, {800, 600}}, {1366, 728}), (WindowSizes{{1366, 728}, {800, 600}}));
}

TEST(PageAccess, GrantsOnlyWhatThePageUsesToWindowMain) {
    // The whole triple decides. Sharing an owner with a granted command is not enough, as
    // event.emit shows, and neither is a granted command coming from a window other than main.
    const std::tuple<const char*, const char*, const char*, bool> cases[] = {
        {"main", "event", "listen", true},
        {"main", "event", "unlisten", true},
        {"main", "shell", "open", true},
        {"main", "shell", "execute", false},
        {"main", "shell", "spawn", false},
        {"main", "shell", "kill", false},
        {"main", "fs", "read_file", false},
        {"main", "store", "set", false},
        {"main", "window", "close", false},
        {"main", "menu", "new", false},
        {"main", "tray", "new", false},
        {"main", "event", "emit", false},
        {"other", "event", "listen", false},
        {"other", "shell", "open", false},
    };
    for (const auto& [window, owner, command, allowed] : cases)
        EXPECT_EQ(page_may_call(window, owner, command), allowed) << window << " " << owner << "." << command;
}

TEST(PageAccess, WindowStaysOnTheAppsPages) {
    // The host must match as a whole: localhost with more labels or a port behind it is refused,
    // while a missing path is fine.
    const std::pair<const char*, bool> cases[] = {
        {"app://localhost/index.html", true},
        {"app://localhost/", true},
        {"app://localhost", true},
        {"app://localhost.example.com/", false},
        {"app://localhost:8080/", false},
        {"app://other/index.html", false},
        {"https://example.com/", false},
        {"asset://localhost/%2Ftmp%2Fa.png", false},
        {"about:blank", false},
    };
    for (const auto& [uri, allowed] : cases) EXPECT_EQ(navigation_allowed(uri), allowed) << uri;
}

class AssetRequest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("lexin-asset-" + std::to_string(::getpid()));
        // Creates the parent folder too, so it has to come before the files. The directory bears a
        // picture's name to show that the extension alone doesn't get it served.
        std::filesystem::create_directories(folder / "dir.png");
        for (const char* name : {"a.jpg", "b.JPEG", "c.png", "d.txt", "e.gif", "图片.jpg"})
            std::ofstream(folder / name) << "x";
        std::filesystem::create_symlink(folder / "d.txt", folder / "link.png");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string url(const std::string& name) const {
        const std::string relative = (folder / name).string();
        std::string path = "/" + relative;
        std::string encoded;
        // Escapes byte by byte, so the slashes of the absolute path become %2F behind one real
        // slash: /tmp/a.png turns into /%2Ftmp%2Fa.png. The unsigned type keeps the bytes of
        // 图片.jpg in the range that isalnum accepts.
        for (unsigned char c : path.substr(1)) {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            encoded += std::isalnum(c) || c == '.' || c == '-' ? std::string(1, static_cast<char>(c)) : escape;
        }
        return "/" + encoded;
    }

    std::filesystem::path folder;
};

TEST_F(AssetRequest, ServesRegularPicturesOnly) {
    for (const char* name : {"a.jpg", "b.JPEG", "c.png", "图片.jpg", "link.png"}) {
        auto file = asset_file_for("GET", url(name));
        ASSERT_TRUE(file) << name << ": " << file.error();
        EXPECT_EQ(*file, folder / name);
    }
    EXPECT_EQ(asset_media_type(folder / "c.png"), "image/png");
    EXPECT_EQ(asset_media_type(folder / "b.JPEG"), "image/jpeg");
    for (const char* name : {"d.txt", "e.gif", "dir.png", "missing.jpg"})
        EXPECT_FALSE(asset_file_for("GET", url(name))) << name;
    EXPECT_FALSE(asset_file_for("POST", url("a.jpg")));
    EXPECT_FALSE(asset_file_for("HEAD", url("a.jpg")));
    // The escape is appended after the encoding, so it decodes to a zero byte. The name then ends
    // in .png, while a C file call would stop at a.jpg.
    EXPECT_FALSE(asset_file_for("GET", url("a.jpg") + "%00.png"));
}

}  // namespace
}  // namespace lexin::shell
