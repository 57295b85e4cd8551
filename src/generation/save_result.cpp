/*
 * Writes a result to the picture first and to its database row second, with both steps fed from
 * one plan made by plan_save. Because the picture comes first, an error there ends the call before
 * the database is touched. The reply built here is what save_succeeded reads, so the member name
 * and the word success must match in both.
 */
#include "generation/save_result.hpp"

#include "generation/generation_record.hpp"
#include "library/picture_lock.hpp"
#include "library/sqlite_service_rows.hpp"
#include "metadata/ordavine_bridge.hpp"
#include "runtime/log.hpp"

namespace lexin {

namespace {

// ["a", "b"] as the Getty line shows a keyword list.
std::string quoted_list(const std::vector<std::string>& texts) {
    std::string shown = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) shown += ", ";
        shown += json::to_text(json::Json(texts[i]));
    }
    return shown + "]";
}

}  // namespace

std::expected<json::Json, std::string> save_single_image(std::int32_t method, const std::string& path,
                                                         const json::Json& result) {
    const SavePlan plan = plan_save(method, result);
    if (plan.group == RecordGroup::getty)
        log::line(log::Stream::output, "[DEBUG] save_single_image method 1 - title: " + plan.title +
                   ", description: " + plan.description + ", keywords: " + quoted_list(plan.keywords));

    // Taken before with_database, which follows the lock order, and held until the function
    // returns.
    PictureLock picture(path);
    auto written = write_metadata_to_file(path, plan.title, plan.description, plan.keywords, plan.record_text);
    if (!written) return json::Json{{"writefile", "error: " + written.error()}};
    auto updated = with_database(
        [&](const DbHandle& db) { return update_file_from_json(db, plan.row_update, path); });
    if (!updated) return std::unexpected(updated.error());
    return json::Json{{"writefile", "success"}};
}

bool save_succeeded(const json::Json& reply) {
    if (!reply.is_object()) return false;
    auto it = reply.find("writefile");
    // The type is checked first because get_ref throws on a member that is not a string.
    return it != reply.end() && it->is_string() && it->get_ref<const std::string&>() == "success";
}

}  // namespace lexin
