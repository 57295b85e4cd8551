// Reads and writes picture metadata from the command line, for tests and
// benchmarks:
//   metadata-probe tags FILE          prints the picture's tag set as JSON
//   metadata-probe write-tags FILE J  writes the tag set J (same JSON shape)
//   metadata-probe read FILE          prints what the program reads of the picture
//   metadata-probe write FILE [--title T] [--description D] [--keywords a,b] [--comment C]
//                                     writes through the program's bridge
// A tag set reads {"exif":{..},"iptc":{..},"keyword_list":[..],"xmp":{..}};
// every member is optional on input. Failures print the error text to
// standard error and exit with status 1.
#include <cstdio>
#include <string>

#include "json/json_text.hpp"
#include "metadata/ordavine_bridge.hpp"
#include "ordavine/tags_io.hpp"

namespace {

using lexin::json::Json;

Json map_to_json(const ordavine::TagMap& map) {
    Json object = Json::object();
    for (const auto& [name, value] : map) object[name] = value;
    return object;
}

Json tag_set_to_json(const ordavine::TagSet& tags) {
    return Json{{"exif", map_to_json(tags.exif)},
                {"iptc", map_to_json(tags.iptc)},
                {"keyword_list", tags.keyword_list},
                {"xmp", map_to_json(tags.xmp)}};
}

bool read_map(const Json& object, const char* key, ordavine::TagMap& map) {
    if (!object.contains(key)) return true;
    const Json& member = object[key];
    if (!member.is_object()) return false;
    for (const auto& [name, value] : member.items()) {
        if (!value.is_string()) return false;
        map[name] = value.get<std::string>();
    }
    return true;
}

bool tag_set_from_json(const Json& object, ordavine::TagSet& tags) {
    if (!object.is_object()) return false;
    if (object.contains("keyword_list")) {
        const Json& list = object["keyword_list"];
        if (!list.is_array()) return false;
        for (const Json& item : list) {
            if (!item.is_string()) return false;
            tags.keyword_list.push_back(item.get<std::string>());
        }
    }
    return read_map(object, "exif", tags.exif) && read_map(object, "iptc", tags.iptc) &&
           read_map(object, "xmp", tags.xmp);
}

int fail(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
}

int usage() {
    return fail(
        "usage: metadata-probe tags FILE | write-tags FILE JSON | read FILE |\n"
        "       write FILE [--title T] [--description D] [--keywords a,b] [--comment C]");
}

std::vector<std::string> split_at_commas(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        items.push_back(text.substr(start, comma - start));
    items.push_back(text.substr(start));
    return items;
}

int write_through_bridge(const std::string& path, int argc, char** argv) {
    std::string title, description, comment;
    std::vector<std::string> keywords;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--title") title = value;
        else if (flag == "--description") description = value;
        else if (flag == "--keywords") keywords = value.empty() ? std::vector<std::string>{} : split_at_commas(value);
        else if (flag == "--comment") comment = value;
        else return usage();
    }
    if (argc % 2 == 0) return usage();
    auto written = lexin::write_metadata_to_file(path, title, description, keywords, comment);
    return written ? 0 : fail(written.error());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string mode = argv[1];
    const std::string path = argv[2];
    if (mode == "tags" && argc == 3) {
        auto tags = ordavine::read_tags(path);
        if (!tags) return fail(tags.error().text());
        std::printf("%s\n", lexin::json::to_text(tag_set_to_json(*tags)).c_str());
        return 0;
    }
    if (mode == "write-tags" && argc == 4) {
        const Json given = Json::parse(argv[3], nullptr, false);
        ordavine::TagSet tags;
        if (given.is_discarded() || !tag_set_from_json(given, tags)) return fail("not a tag set: " + std::string(argv[3]));
        auto written = ordavine::write_tags(path, tags);
        if (!written) return fail(written.error().text());
        return 0;
    }
    if (mode == "read" && argc == 3) {
        auto tags = lexin::read_metadata_from_file(path);
        if (!tags) return fail(tags.error());
        std::printf("%s\n", lexin::json::to_text(*tags).c_str());
        return 0;
    }
    if (mode == "write") return write_through_bridge(path, argc, argv);
    return usage();
}
