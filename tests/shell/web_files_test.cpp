/*
 * Checks how a request from the page becomes a response: the URL path is reduced to a file path, a
 * media type is chosen from content and name, and HTML gets a security policy with the hashes of
 * its inline scripts. The first tests take these steps singly. The last two send whole requests
 * through answer_page_request and compare the bodies with the embedded page and the source folder.
 */
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "csp_hash.hpp"
#include "shell/web_files/content_security_policy.hpp"
#include "shell/web_files/media_type.hpp"
#include "shell/web_files/request_path.hpp"
#include "shell/web_files/web_files.hpp"

namespace lexin::webfiles {
namespace {

// Matches the name exactly and returns the first value. A missing header gives an empty string,
// which the last test relies on to tell that no policy was sent.
std::string header(const WebResponse& response, const std::string& name) {
    for (const auto& [key, value] : response.headers)
        if (key == name) return value;
    return {};
}

TEST(RequestPath, MapsUrlPathsToFilePaths) {
    // One slash is taken off each end, so /css/app.css// keeps one. Bytes that aren't valid UTF-8
    // become U+FFFD, and a percent sign without two hex digits stays. The literal before "byte" is
    // split because the b would otherwise count as a digit of the hex escape.
    const std::pair<std::string, std::string> cases[] = {
        {"", "index.html"},
        {"/", "index.html"},
        {"/css/app.css/", "css/app.css"},
        {"/css/app.css//", "css/app.css/"},
        {"/index", "index"},
        {"/js/app%55i.js", "js/appUi.js"},
        {"/JS/appUi.js", "JS/appUi.js"},
        {"/a%2Fb", "a/b"},
        {"/%E4%B8%AD.html", "\xE4\xB8\xAD.html"},
        {"/bad%FFbyte", "bad\xEF\xBF\xBD" "byte"},
        {"/cut%E4%B8", "cut\xEF\xBF\xBD"},
        {"/100%", "100%"},
        {"/%zz", "%zz"},
        {"//twice", "/twice"},
    };
    for (const auto& [url, expected] : cases) EXPECT_EQ(requested_path(url), expected) << url;
}

TEST(MediaType, ContentFirstThenExtension) {
    const std::string gif = std::string("GIF89a") + std::string(10, '\0');
    const std::string html = "<!DOCTYPE html><html></html>";
    struct Case {
        std::string path, content, expected;
    } cases[] = {
        {"index.html", html, "text/html"},
        {"js", html, "text/html"},
        {"assets/img/loading.gif", gif, "image/gif"},
        {"named.txt", gif, "image/gif"},
        {"css/app.css", "body { color: red; }", "text/css"},
        {"theme.less", "a{}", "text/css"},
        {"js/appUi.js", "$(function () {});", "text/javascript"},
        {"module.mjs", "export {};", "text/javascript"},
        {"package.json", "{\"version\": \"1.0.8\"}", "application/json"},
        {"data.jsonld", "{}", "application/ld+json"},
        {"assets/img/check.svg", "<?xml version=\"1.0\"?><svg></svg>", "image/svg+xml"},
        {"assets/img/check.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>", "image/svg+xml"},
        {"page.svg", html, "image/svg+xml"},
        {"notes.txt", "plain words", "text/plain"},
        {"rows.csv", "a,b", "text/csv"},
        {"blob.bin", "xyz", "application/octet-stream"},
        {"favicon.ico", "xyz", "image/vnd.microsoft.icon"},
        {"clip.mp4", "xyz", "video/mp4"},
        {"doc.rtf", "xyz", "application/rtf"},
        {"no-extension", "xyz", "text/html"},
        {"archive.zip", "xyz", "text/html"},
        {"APP.CSS", "a{}", "text/html"},
        {"script.js", "  <div class=\"x\">", "text/html"},
    };
    // Recognised content beats the name, so a GIF called named.txt is image/gif, but page.svg
    // stays SVG even with HTML in it. Otherwise the extension decides, and its case counts:
    // APP.CSS falls back to text/html, as .zip does.
    for (const Case& c : cases) EXPECT_EQ(media_type_for(c.path, c.content), c.expected) << c.path;
}

TEST(MediaType, TextIsSentAsUtf8) {
    EXPECT_EQ(content_type_for("text/html"), "text/html; charset=utf-8");
    EXPECT_EQ(content_type_for("text/javascript"), "text/javascript; charset=utf-8");
    EXPECT_EQ(content_type_for("application/json"), "application/json; charset=utf-8");
    EXPECT_EQ(content_type_for("image/gif"), "image/gif");
}

TEST(ContentSecurityPolicy, FiveDirectivesWithHashesInScriptSrc) {
    EXPECT_EQ(content_security_policy_with({"'sha256-AAA='", "'sha256-BBB='"}),
              "default-src 'self' 'unsafe-inline' 'unsafe-eval'; "
              "script-src 'self' 'unsafe-inline' 'unsafe-eval' 'sha256-AAA=' 'sha256-BBB='; "
              "style-src 'self' 'unsafe-inline'; "
              "img-src 'self' data: asset: blob: http://asset.localhost https://asset.localhost; "
              "connect-src 'self' ipc: http://ipc.localhost https://brelvanto.com https://*.brelvanto.com");
}

TEST(ContentSecurityPolicy, IndexHtmlListsItsInlineScripts) {
    auto html = asset_lookup("/index.html");
    ASSERT_TRUE(html);
    std::vector<std::string> expected;
    // Group 1 holds the tag's attributes and group 2 the script text. A dot wouldn't match line
    // breaks here, hence [\s\S], and the lazy repeat stops at the first closing tag.
    static const std::regex script(R"(<script\b([^>]*)>([\s\S]*?)</script)", std::regex::icase);
    // Tags with src are skipped, as their code isn't inline. The others stay in page order, which
    // the comparison of the two lists depends on.
    for (std::sregex_iterator it(html->begin(), html->end(), script), end; it != end; ++it)
        if ((*it)[1].str().find("src") == std::string::npos) expected.push_back(lexin::testing::sha256_source((*it)[2].str()));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(csp_hashes("/index.html"), expected);
    EXPECT_EQ(csp_hashes("index.html"), expected);
    EXPECT_EQ(content_security_policy("/index.html"), content_security_policy_with(expected));
    EXPECT_TRUE(csp_hashes("/no-such-file.js").empty());
}

TEST(PageRequest, EmptyPathsAndUnknownPathsGiveThePage) {
    const std::string page = *asset_lookup("/index.html");
    // From /index on, the paths name no stored file: index lacks its extension, and JS differs in
    // case from js. They still get the page with status 200 instead of an error.
    for (const char* path : {"", "/", "/index", "/js", "/JS/appUi.js", "/no/such/file.png"}) {
        WebResponse response = answer_page_request(path, "app://localhost");
        EXPECT_EQ(response.status, 200) << path;
        EXPECT_EQ(response.body, page) << path;
        EXPECT_EQ(response.media_type, "text/html") << path;
        EXPECT_EQ(response.content_type, "text/html; charset=utf-8") << path;
        EXPECT_EQ(header(response, "Content-Security-Policy"), content_security_policy("/index.html")) << path;
        EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "app://localhost") << path;
    }
}

// Every file of the page folder is served byte for byte, also with a
// trailing slash or a percent-encoded letter, and only HTML gets a policy.
TEST(PageRequest, EveryEmbeddedFileIsServedAsStored) {
    const std::string source_dir = LEXIN_SOURCE_DIR;
    ASSERT_FALSE(embedded_paths().empty());
    for (const std::string& path : embedded_paths()) {
        std::ifstream file(source_dir + "/src/renderer" + path, std::ios::binary);
        if (!file) continue;  // a file brought in from outside the page folder
        std::stringstream bytes;
        bytes << file.rdbuf();
        std::string encoded = path;
        // Escapes the last lowercase letter, so /index.html is also asked for as /index.htm%6C and
        // has to lead to the same file.
        std::size_t letter = encoded.find_last_of("abcdefghijklmnopqrstuvwxyz");
        char escape[4];
        std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(encoded[letter]));
        encoded.replace(letter, 1, escape);
        for (const std::string& url : {path, path + "/", encoded}) {
            WebResponse response = answer_page_request(url, "http://127.0.0.1:1");
            EXPECT_EQ(response.body, bytes.str()) << url;
            EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "http://127.0.0.1:1");
            // The policy must be present exactly when the file is HTML. The stored path is tested,
            // since the URL may end in a slash or an escape.
            EXPECT_EQ(header(response, "Content-Security-Policy").empty(), !path.ends_with(".html")) << url;
        }
    }
}

}  // namespace
}  // namespace lexin::webfiles
