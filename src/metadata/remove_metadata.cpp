#include "metadata/remove_metadata.hpp"

#include "library/picture_lock.hpp"
#include "library/sqlite_service.hpp"
#include "library/sqlite_service_rows.hpp"
#include "metadata/ordavine_bridge.hpp"

namespace lexin {

// It carries no marker member: a record with the marker is a finished
// picture to the folder import, whatever its flags say, so a reset picture
// would come back as finished the next time its folder is opened.
json::Json reset_record() {
    const json::Json empty_list = json::Json::array();
    return json::Json{{"description", ""}, {"description_cn", ""}, {"description_en", ""}, {"enorcn", 0},
                      {"isdone", 0},       {"isgetty", 0},         {"iskeywords", 0},      {"keywords", empty_list},
                      {"keywords_cn", empty_list},                 {"keywords_en", empty_list},
                      {"method", 1},       {"title", ""},          {"title_cn", ""},       {"title_en", ""}};
}

std::expected<json::Json, std::string> remove_metadata(const std::string& path) {
    const std::string record_text = json::to_text(reset_record());
    PictureLock picture(path);
    if (auto written = write_metadata_to_file(path, "", "", {}, record_text); !written)
        return json::Json("error: " + written.error());

    const json::Json row_update{{"title", ""},     {"keywords", ""}, {"description", ""},
                                {"UserComment", record_text},        {"iskeywords", 0},
                                {"isdone", 0},     {"isgetty", 0},   {"method", 1},
                                {"enorcn", 0}};
    auto updated = with_database([&](const DbHandle& db) { return update_file_from_json(db, row_update, path); });
    if (!updated) return std::unexpected(updated.error());
    return json::Json("success");
}

}  // namespace lexin
