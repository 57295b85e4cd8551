/*
 * Switches stored results between two languages without asking the generation service, using the
 * record kept in each row. One query selects the rows whose flag is the opposite of the target,
 * and then switch_row handles them one at a time by path. It takes the picture's lock, reads the
 * row again, builds the texts from the record, writes the picture and last updates the row.
 * Failures are counted and the loop goes on, so the final answer sums up the whole run.
 */
#include "generation/translation.hpp"

#include <cstdint>
#include <vector>

#include "runtime/log.hpp"
#include "generation/keyword_list.hpp"
#include "generation/xml_text.hpp"
#include "json/typed_values.hpp"
#include "library/picture_lock.hpp"
#include "library/sqlite_service_rows.hpp"
#include "metadata/ordavine_bridge.hpp"

namespace lexin {

namespace {

const std::string prefix = "[DEBUG translation] ";

// An empty method equals neither number, so a row without one is not a normal-mode row.
bool is_normal_method(const std::optional<std::int32_t>& method) { return method == 0 || method == 3; }

// The finished normal-mode rows still in the language `current`, whole.
std::expected<std::vector<FileRecord>, std::string> get_files_by_enorcn(const DbHandle& db, std::int32_t current,
                                                                        bool to_chinese) {
    // The same method condition as is_normal_method; the two must change together, or switch_row
    // would skip selected rows or the selection would miss some.
    const std::string sql = "SELECT * FROM files WHERE method IN (0, 3) AND enorcn = " + std::to_string(current);
    log::line(log::Stream::error, std::string("[DEBUG get_files_by_enorcn] Button action: ") +
               (to_chinese ? "en2cn (switch to Chinese)" : "cn2en (switch to English)"));
    log::line(log::Stream::error, "[DEBUG get_files_by_enorcn] Query: " + sql);
    log::line(log::Stream::error, "[DEBUG get_files_by_enorcn] Looking for files with method IN (0, 3) AND enorcn = " +
               std::to_string(current) + " (current language) to convert to " +
               (to_chinese ? "Chinese" : "English"));
    auto rows = db.with_connection([&](sqlite3* connection) -> std::expected<std::vector<FileRecord>, std::string> {
        auto statement = Statement::prepare(connection, sql);
        if (!statement) return std::unexpected(std::move(statement.error()));
        return statement->collect([](const Statement& row) { return read_file_record(row); });
    });
    if (rows) log::line(log::Stream::error, "[DEBUG get_files_by_enorcn] Found " + std::to_string(rows->size()) + " files to convert");
    return rows;
}

// processed counts pictures written and errors counts failed steps. A row whose picture was
// written but whose database update failed adds one to both, and a skipped row adds to neither.
struct Counts {
    std::int32_t processed = 0;
    std::int32_t errors = 0;
};

// The stored record of a row as an object, or none when the row has no
// record or one that is not a JSON object (or null, which counts as empty).
// Its texts are cut down to what the picture's XMP can hold, as a save does,
// so the row and the record hold what the picture holds.
std::optional<json::Json> stored_record(const FileRecord& row) {
    if (!row.usercomment) {
        log::line(log::Stream::error, prefix + "No usercomment for file: " + row.filepath);
        return std::nullopt;
    }
    auto record = json::read_json_text(*row.usercomment);
    // A null record becomes an empty object here so that it passes the object check below.
    if (record && record->is_null()) *record = json::Json::object();
    if (!record || !record->is_object()) {
        log::line(log::Stream::error, prefix + "Failed to parse usercomment for file: " + row.filepath +
                                          (record ? std::string() : " (" + record.error().text() + ")"));
        return std::nullopt;
    }
    return with_xml_characters_only(std::move(*record));
}

// Switches one row under its picture's lock. The row is read again under
// the lock, so a result saved since the selection is never overwritten by
// the older record, and the row is updated only once the picture holds the
// new language.
void switch_row(const std::string& path, std::int32_t target, Counts& counts) {
    log::line(log::Stream::error, prefix + "Processing file: " + path);
    PictureLock picture(path);
    // The database lock is held only for this read and again for the update, not while the picture
    // file is written; the picture's lock spans all of it.
    auto reread = with_database([&](const DbHandle& db) { return get_file_by_path(db, path); });
    if (!reread) {
        log::line(log::Stream::error, prefix + "Failed to read row: " + reread.error());
        ++counts.errors;
        return;
    }
    const auto& row = *reread;
    // True in three cases: the row is gone, its method is no longer 0 or 3, or it already holds
    // the target language. None of them counts as an error.
    if (!row || !is_normal_method(row->method) || row->enorcn == target) {
        log::line(log::Stream::error, prefix + "Row changed since the selection, skipped: " + path);
        return;
    }
    auto record = stored_record(*row);
    if (!record) return;

    const bool chinese = target == 1;
    // A missing member or one that is not a string gives an empty text, which is then written like
    // any other.
    const auto text_of = [&](const char* key) {
        auto it = record->find(key);
        return it != record->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string title = text_of(chinese ? "title_cn" : "title_en");
    const std::string description = text_of(chinese ? "description_cn" : "description_en");
    auto keywords_member = record->find(chinese ? "keywords_cn" : "keywords_en");
    const std::vector<std::string> keywords =
        keywords_member == record->end() ? std::vector<std::string>{} : text_elements(*keywords_member);
    (*record)["enorcn"] = target;
    // Serialised after the flag is set, so the picture and the row get the same text with the new
    // enorcn.
    const std::string record_text = json::to_text(*record);

    log::line(log::Stream::error, prefix + "Writing metadata to file: " + path);
    log::line(log::Stream::error, prefix + "Writing title: " + json::to_text(json::Json(title)) +
               ", description: " + json::to_text(json::Json(description)) +
               ", keywords: " + json::to_text(json::Json(keywords)));
    // If the write fails, the return leaves the row in the old language, so a later run selects it
    // again.
    if (auto written = write_metadata_to_file(path, title, description, keywords, record_text); !written) {
        log::line(log::Stream::error, prefix + "Failed to write metadata: " + written.error());
        ++counts.errors;
        return;
    }
    log::line(log::Stream::error, prefix + "Metadata written successfully");
    ++counts.processed;

    // The row keeps keywords as one text: cat and dog become "cat, dog".
    const json::Json update{{"UserComment", record_text},
                            {"title", title},
                            {"keywords", join_keywords(keywords, ", ")},
                            {"description", description},
                            {"enorcn", target}};
    auto updated = with_database(
        [&](const DbHandle& db) { return update_file_from_json(db, update, path); });
    if (!updated) {
        log::line(log::Stream::error, prefix + "Failed to update database: " + updated.error());
        ++counts.errors;
    }
}

}  // namespace

std::expected<json::Json, std::string> translation(const std::string& target_lang) {
    // With cn the target is 1 and rows holding 0 are selected; with other text the target is 0 and
    // rows holding 1 are selected.
    const std::int32_t target = target_lang == "cn" ? 1 : 0;
    log::line(log::Stream::error, prefix + "===========================================");
    log::line(log::Stream::error, prefix + "Starting translation, target_lang: " + target_lang);
    log::line(log::Stream::error, prefix + "target_enorcn: " + std::to_string(target) + " (1=to Chinese, 0=to English)");

    auto rows = with_database(
        [&](const DbHandle& db) { return get_files_by_enorcn(db, target == 1 ? 0 : 1, target == 1); });
    if (!rows) return std::unexpected(rows.error());
    log::line(log::Stream::error, prefix + "Found " + std::to_string(rows->size()) + " files to process");
    for (const auto& row : *rows)
        log::line(log::Stream::error, prefix + "File: " + row.filepath + ", method: " +
                   (row.method ? std::to_string(*row.method) : std::string("None")) +
                   ", enorcn: " + std::to_string(row.enorcn));
    if (rows->empty()) {
        log::line(log::Stream::error, prefix + "No files to process, returning false");
        return json::Json(false);
    }

    Counts counts;
    // Only the path of the selected row is handed on, since switch_row works from a fresh copy. A
    // failed row does not stop the ones after it.
    for (const auto& row : *rows) switch_row(row.filepath, target, counts);
    const std::string totals =
        "processed=" + std::to_string(counts.processed) + ", errors=" + std::to_string(counts.errors);
    log::line(log::Stream::error, prefix + "Completed: " + totals);
    // One error is enough for this answer, even if the other rows were switched.
    if (counts.errors > 0)
        return json::Json{{"errors", counts.errors},
                          {"message", "Translation finished with errors: " + totals},
                          {"processed", counts.processed},
                          {"success", false}};
    return json::Json(true);
}

}  // namespace lexin
