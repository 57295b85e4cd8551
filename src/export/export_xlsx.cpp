/*
 * Writes rows as a one-sheet XLSX workbook with libxlsxwriter. The entry point has replace_file
 * provide a side file, fills it through its descriptor, and reports either side's failure as text.
 * Inside, the header goes into row 0 and each object into the next row, with cells found by header
 * name. The first cell that is refused ends the export, and the workbook is then freed without
 * being written.
 */
#include "export/export_xlsx.hpp"

#include <memory>
#include <xlsxwriter.h>

#include "export/export_sheet.hpp"
#include "ordavine/replace_file.hpp"

namespace lexin {

namespace {

constexpr const char* sheet_name = "工作表1";

// Covers the early returns: freeing a workbook releases its memory but writes no file. The success
// path releases the pointer first, because workbook_close does the freeing there.
struct WorkbookFree {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};
using WorkbookPtr = std::unique_ptr<lxw_workbook, WorkbookFree>;

std::unexpected<std::string> writer_error(lxw_error error) { return std::unexpected(std::string(lxw_strerror(error))); }

// Holds borrowed pointers: the sheet and the format belong to the workbook, so a writer must not
// be used once that is closed or freed.
class SheetWriter {
public:
    SheetWriter(lxw_worksheet* sheet, lxw_format* text_format) : sheet_(sheet), text_format_(text_format) {}

    lxw_error text(lxw_row_t row, std::size_t column, const std::string& text) const {
        // Checked before the cast, because lxw_col_t has 16 bits: column 65536 would turn into 0
        // and overwrite the first cell.
        if (column >= LXW_COL_MAX) return LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
        return worksheet_write_string(sheet_, row, static_cast<lxw_col_t>(column), text.c_str(), text_format_);
    }

    // The cell of one value; nullptr stands for a missing key. The header row
    // is written first, so `column` is known to be within the sheet here.
    lxw_error value(lxw_row_t row, std::size_t column, const json::Json* value) const {
        // A cell holds a double, so whole numbers beyond 2^53 can lose their last digits:
        // 9007199254740993 becomes 9007199254740992.
        if (value != nullptr && value->is_number()) {
            return worksheet_write_number(sheet_, row, static_cast<lxw_col_t>(column), value->get<double>(), nullptr);
        }
        if (value != nullptr && value->is_boolean())
            return worksheet_write_boolean(sheet_, row, static_cast<lxw_col_t>(column), value->get<bool>(), nullptr);
        // Anything that is not a number, boolean or string ends up here as an empty cell: a
        // missing key, null, and also arrays and objects, which the CSV export would write as JSON
        // text.
        static const std::string empty;
        return text(row, column, value != nullptr && value->is_string() ? value->get_ref<const std::string&>() : empty);
    }

private:
    lxw_worksheet* sheet_;
    lxw_format* text_format_;
};

std::expected<void, std::string> write_workbook(const std::string& file,
                                                const std::vector<std::string>& header,
                                                const std::vector<json::Json>& rows) {
    WorkbookPtr workbook(workbook_new(file.c_str()));
    if (!workbook) return writer_error(LXW_ERROR_MEMORY_MALLOC_FAILED);
    // Asking first yields the library's specific reason; adding a sheet under a refused name would
    // only return a null pointer.
    if (lxw_error refused = workbook_validate_sheet_name(workbook.get(), sheet_name); refused != LXW_NO_ERROR)
        return writer_error(refused);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), sheet_name);
    lxw_format* text_format = workbook_add_format(workbook.get());
    if (sheet == nullptr || text_format == nullptr) return writer_error(LXW_ERROR_MEMORY_MALLOC_FAILED);
    // "@" is the spreadsheet's text format: a cell such as "007" keeps its zeros even when the
    // user edits it later.
    format_set_num_format(text_format, "@");
    const SheetWriter cells(sheet, text_format);

    for (std::size_t column = 0; column < header.size(); ++column)
        if (lxw_error error = cells.text(0, column, header[column]); error != LXW_NO_ERROR) return writer_error(error);
    // Row 0 is the header. The counter moves only after an object, so an object, a number and
    // another object fill rows 1 and 2 with no gap.
    lxw_row_t row = 1;
    for (const json::Json& object : rows) {
        if (!object.is_object()) continue;
        for (std::size_t column = 0; column < header.size(); ++column) {
            // Keys that are not in the header are never looked up, so a later row's extra values
            // do not reach the sheet.
            auto it = object.find(header[column]);
            if (lxw_error error = cells.value(row, column, it == object.end() ? nullptr : &*it); error != LXW_NO_ERROR)
                return writer_error(error);
        }
        ++row;
    }
    // workbook_close writes the package and frees the workbook, also when it fails.
    if (lxw_error error = workbook_close(workbook.release()); error != LXW_NO_ERROR) return writer_error(error);
    return {};
}

}  // namespace

const std::vector<std::string>& zovirud_header() {
    // Built once and kept for the whole run, so the returned reference stays valid. These names
    // are also the keys looked up in each row, so changing one empties its column unless the rows
    // change too.
    static const std::vector<std::string> header{"图片文件名", "图片标题", "图片关键字", "核心关键词",
                                                 "图片类型",   "图片分类", "AI工具"};
    return header;
}

std::expected<void, std::string> write_xlsx(const std::filesystem::path& target,
                                            const std::vector<std::string>& header,
                                            const std::vector<json::Json>& rows) {
    auto written = ordavine::replace_file(target.native(), [&](int side) -> std::expected<void, ordavine::IoError> {
        // The writer opens its file by name: this name reaches the side file
        // through its descriptor, never through the folder, where something
        // else could stand at the side file's name by then.
        auto filled = write_workbook("/proc/self/fd/" + std::to_string(side), header, rows);
        // The callback can fail only with an IoError, so the writer's message travels inside one
        // and is turned back into text below.
        if (!filled) return std::unexpected(ordavine::IoError{0, std::move(filled.error())});
        return {};
    });
    if (!written) return std::unexpected(written.error().text());
    return {};
}

}  // namespace lexin
