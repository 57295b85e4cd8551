/*
 * Answers the page's three export requests: one reads finished rows out of the database, the other
 * two write rows sent by the page to a file picked in a save panel. Arguments are read first, then
 * the panel is shown, and only then are the rows checked. A cancelled panel or an empty list comes
 * back as an ordinary answer, while a failed read or write takes the error side of the reply.
 */
#include "commands/export_commands.hpp"

#include "export/export_csv.hpp"
#include "export/export_rows.hpp"
#include "export/export_sheet.hpp"
#include "export/export_xlsx.hpp"
#include "ordavine/replace_file.hpp"

namespace lexin {

namespace {

constexpr const char* nothing_to_export = "没有数据可导出";

// Uses the same "success" key as the answer of a finished save, so the page can test one field in
// both cases.
json::Json csv_not_saved(const char* text) { return json::Json{{"error", text}, {"success", false}}; }

}  // namespace

Reply get_filedata_to_export_command(CommandContext& call) {
    auto args = call.args.read(Arg::I32{"method"});
    if (!args) return std::unexpected(args.error());
    auto [method] = *args;
    // The answer is built before the database lock goes, as the rows were read.
    return with_database([&](const DbHandle& db) -> Reply {
        auto rows = get_done_file_data(db, method);
        if (!rows) return std::unexpected(std::move(rows.error()));
        json::Json answer = json::Json::array();
        for (const NewFileRecord& row : *rows) answer.push_back(export_object(row));
        return answer;
    });
}

Reply save_csv_command(CommandContext& call) {
    auto args = call.args.read(Arg::Values{"dataToSave"}, Arg::Text{"stockname"});
    if (!args) return std::unexpected(args.error());
    auto& [rows, stockname] = *args;

    // The stock name goes directly before the fixed part with no separator: "cats_" suggests
    // "cats_my_data.csv", and an empty name suggests "my_data.csv".
    auto path = call.app.pick_save_path(SavePanel{"保存CSV文件", stockname + "my_data.csv", {{"CSV 文件", {"csv"}}}});
    if (!path) return csv_not_saved("用户取消保存");
    // Without a first object there is no header and nothing to write; saying
    // "saved" would send the user looking for a file that does not exist.
    if (rows.empty() || !rows.front().is_object()) return csv_not_saved(nothing_to_export);
    // csv_text takes its header from the first row, so the check above must stay ahead of this
    // call.
    if (auto written = ordavine::replace_file(*path, csv_text(rows)); !written)
        return std::unexpected(written.error().text());
    return json::Json{{"filePath", *path}, {"success", true}};
}

Reply export_to_xlsx_command(CommandContext& call) {
    auto args = call.args.read(Arg::Values{"jsonDataArray"}, Arg::OptionalText{"xlsxType"});
    if (!args) return std::unexpected(args.error());
    auto& [rows, xlsx_type] = *args;

    auto path = call.app.pick_save_path(SavePanel{"导出 Excel 文件", "export_data.xlsx", {{"Excel 文件", {"xlsx"}}}});
    // Unlike the CSV command, this one answers bare text for cancelled, empty, malformed and
    // finished exports alike, so the page can tell them apart only by that text.
    if (!path) return json::Json("导出取消");
    if (rows.empty()) return json::Json(nothing_to_export);
    const bool zovirud = xlsx_type == "zovirud";
    // The "zovirud" type brings its own fixed header; any other type needs an object in front,
    // because header_of reads the column names from it below.
    if (!zovirud && !rows.front().is_object()) return json::Json("数据格式错误");
    if (auto written = write_xlsx(*path, zovirud ? zovirud_header() : header_of(rows.front()), rows); !written)
        return std::unexpected(written.error());
    return json::Json("导出成功");
}

}  // namespace lexin
