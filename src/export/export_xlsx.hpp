#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "json/json_text.hpp"

namespace lexin {

// The fixed seven columns of the "zovirud" layout.
const std::vector<std::string>& zovirud_header();

// Writes the rows as an XLSX workbook with one worksheet "工作表1": the
// header texts in row 0, then one row per element of `rows` that is an object
// (other elements use no row), one cell per header text. Strings and header
// texts are text cells in the text number format "@", numbers numeric cells,
// booleans boolean cells, anything else and missing keys empty text cells.
// The workbook replaces `target` only when complete (ordavine::replace_file:
// a link's target is written, an existing file keeps its permission bits).
// Fails with the workbook writer's error text, or the system's error text
// alone when the file cannot be made; `target` is then left as it was.
std::expected<void, std::string> write_xlsx(const std::filesystem::path& target,
                                            const std::vector<std::string>& header,
                                            const std::vector<json::Json>& rows);

}  // namespace lexin
