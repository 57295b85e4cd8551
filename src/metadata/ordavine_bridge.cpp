/*
 * Translates between a TagSet, with its separate exif, iptc and xmp maps, and the flat JSON object
 * used by the rest of the program. Reading runs read_tags on the blocking pool and passes the
 * result to image_tags_from; writing builds a set with tag_set_to_write and passes it to
 * write_tags on the same pool. Where several tags can supply one member, a fixed precedence
 * decides, and the writing side fills the preferred tags to match. No state is kept between calls.
 */
#include "metadata/ordavine_bridge.hpp"

#include <exception>
#include <sys/stat.h>

#include "metadata/path_type.hpp"
#include "ordavine/formats.hpp"
#include "ordavine/tags_io.hpp"
#include "ordavine/xmp.hpp"
#include "runtime/log.hpp"
#include "runtime/thread_pool.hpp"

namespace lexin {

namespace {

// The generation record's marker member, in double quotes, as the import
// looks for it in an XMP user comment.
constexpr std::string_view quoted_marker_key = "\"lexinharbour\"";

// The text starts as "[", so a length above 1 means that a name is already there and a comma is
// due. An empty map gives "[]".
std::string key_listing(const ordavine::TagMap& map) {
    std::string listing = "[";
    for (const auto& [name, value] : map) {
        if (listing.size() > 1) listing += ", ";
        listing += "\"" + name + "\"";
    }
    return listing + "]";
}

// Runs `work` on the blocking pool (where the caller already is, for the
// folder import) and waits; a task that ends abnormally becomes
// "Task join error: ...".
template <class Work>
auto on_blocking_pool(Work work) -> std::expected<std::invoke_result_t<Work>, std::string> {
    // The result is wrapped once more: when `work` returns an expected itself, its own failure
    // arrives here as a value, and the caller has two levels to test.
    try {
        return runtime::blocking_pool().run_and_wait(std::move(work));
    } catch (const std::exception& e) {
        return std::unexpected(std::string("Task join error: ") + e.what());
    } catch (...) {
        return std::unexpected(std::string("Task join error: task ended abnormally"));
    }
}

// A missing tag adds no member at all, neither null nor an empty text.
void set_if_present(json::Json& out, const char* key, const ordavine::TagMap& map, const char* name) {
    if (auto it = map.find(name); it != map.end()) out[key] = ordavine::unescape_xml(it->second);
}

// Both members come from the path, not from the picture's contents. The format is read before
// file_type is moved out.
void set_mime_and_file_type(json::Json& out, std::string_view path) {
    PathType type = type_of_path(path);
    out["MIMEType"] = std::string(ordavine::media_type_of(type.format));
    out["FileType"] = std::move(type.file_type);
}

}  // namespace

json::Json image_tags_from(const ordavine::TagSet& tags, std::string_view path) {
    json::Json out = json::Json::object();
    // Values kept in XMP carry its escapes; the page shows and exports them
    // as written, and a later save escapes them once again.
    if (tags.xmp.contains("Headline")) {
        // Headline wins over Title: with Headline "A" and Title "B" both members become "A".
        // tag_set_to_write gives the two tags the same text.
        set_if_present(out, "Headline", tags.xmp, "Headline");
        out["Title"] = out["Headline"];
    } else {
        set_if_present(out, "Title", tags.xmp, "Title");
    }
    if (tags.xmp.contains("Caption-Abstract")) {
        // Caption-Abstract takes the same precedence over Description.
        set_if_present(out, "Caption-Abstract", tags.xmp, "Caption-Abstract");
        out["Description"] = out["Caption-Abstract"];
    } else {
        set_if_present(out, "Description", tags.xmp, "Description");
    }
    // Without keywords the member is left out instead of being an empty array.
    if (!tags.keyword_list.empty()) {
        json::Json keywords = json::Json::array();
        for (const auto& keyword : tags.keyword_list) keywords.push_back(ordavine::unescape_xml(keyword));
        out["Keywords"] = std::move(keywords);
    }
    // An EXIF comment wins even when it is empty, and is copied without unescaping.
    if (auto it = tags.exif.find("UserComment"); it != tags.exif.end()) {
        out["UserComment"] = it->second;
    } else if (auto xmp = tags.xmp.find("UserComment"); xmp != tags.xmp.end()) {
        std::string comment = ordavine::unescape_xml(xmp->second);
        // An XMP comment is passed on only if it looks like a generation record: "holiday" is
        // dropped, a text starting with a brace is kept. The test needs the unescaped text, since
        // the quotes around the marker may be stored as escapes.
        if (!comment.empty() && (comment.front() == '{' || comment.find(quoted_marker_key) != std::string::npos))
            out["UserComment"] = std::move(comment);
    }
    // The sizes stay as the tag holds them; the row builder turns them into numbers.
    if (auto it = tags.exif.find("ImageWidth"); it != tags.exif.end()) out["ImageWidth"] = it->second;
    if (auto it = tags.exif.find("ImageHeight"); it != tags.exif.end()) out["ImageHeight"] = it->second;
    set_mime_and_file_type(out, path);
    return out;
}

std::expected<json::Json, std::string> read_metadata_from_file(const std::string& path) {
    log::debug("read_metadata_from_file called for: " + path);
    // `read` tells whether the task ended normally, `*read` whether the picture could be read.
    auto read = on_blocking_pool([path] { return ordavine::read_tags(path); });
    if (!read) return std::unexpected(read.error());
    if (!*read) return json::Json::object();  // an unreadable picture is a picture without metadata
    // Refers into `read` and copies no maps, so it is valid only as long as `read` lives.
    const ordavine::TagSet& tags = **read;
    log::debug("read_tags succeeded");
    log::debug("metadata.exif keys: " + key_listing(tags.exif));
    log::debug("metadata.xmp keys: " + key_listing(tags.xmp));
    return image_tags_from(tags, path);
}

// An empty argument puts no entry into the set, so an empty text is not stored as a value.
ordavine::TagSet tag_set_to_write(const std::string& title, const std::string& description,
                                  const std::vector<std::string>& keywords, const std::string& user_comment) {
    ordavine::TagSet tags;
    auto put_all = [&](const char* name, const std::string& value) {
        tags.exif[name] = value;
        tags.iptc[name] = value;
        tags.xmp[name] = value;
    };
    if (!title.empty()) {
        put_all("Title", title);
        put_all("Headline", title);
    }
    if (!description.empty()) {
        put_all("Description", description);
        // image_tags_from prefers this tag to Description, so it must carry the new text as well;
        // an older value left in the picture would hide the new one.
        tags.xmp["Caption-Abstract"] = description;
    }
    if (!keywords.empty()) {
        // A comma before every item but the first, whatever the items hold, so
        // empty items keep their places: ["", "a"] is ",a".
        std::string joined;
        for (std::size_t i = 0; i < keywords.size(); ++i) joined += (i == 0 ? "" : ",") + keywords[i];
        tags.iptc["Keywords"] = joined;
        tags.xmp["Keywords"] = joined;
        tags.xmp["Subject"] = joined;
        // The separate items are kept beside the joined text, which cannot be split back reliably:
        // "a,b" and "c" join to "a,b,c".
        tags.keyword_list = keywords;
    }
    if (!user_comment.empty()) {
        tags.exif["UserComment"] = user_comment;
        tags.xmp["UserComment"] = user_comment;
    }
    tags.exif["XResolution"] = "350";
    tags.exif["YResolution"] = "350";
    return tags;
}

std::expected<void, std::string> write_metadata_to_file(const std::string& path, const std::string& title,
                                                        const std::string& description,
                                                        const std::vector<std::string>& keywords,
                                                        const std::string& user_comment) {
    struct stat status {};
    // Ends before a tag set is built or the pool is used. Whatever makes stat fail is reported
    // with this text.
    if (::stat(path.c_str(), &status) != 0) return std::unexpected("File not found: " + path);
    auto written = on_blocking_pool([path, tags = tag_set_to_write(title, description, keywords, user_comment)] {
        return ordavine::write_tags(path, tags);
    });
    // The outer error already carries its "Task join error" text; only a failure of write_tags
    // itself gets the prefix of the next line.
    if (!written) return std::unexpected(written.error());
    if (!*written) return std::unexpected("Failed to write metadata: " + written->error().text());
    return {};
}

}  // namespace lexin
