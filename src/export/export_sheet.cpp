/*
 * Takes column names from a row object's keys, leaving its values aside.
 */
#include "export/export_sheet.hpp"

namespace lexin {

std::vector<std::string> header_of(const json::Json& object) {
    std::vector<std::string> header;
    for (const auto& [key, value] : object.items()) header.push_back(key);
    return header;
}

}  // namespace lexin
