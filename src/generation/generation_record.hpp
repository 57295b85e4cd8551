#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "json/json_text.hpp"

namespace lexin {

// The record shape a method code is saved with: 0 and 3 normal, 1 and 4
// Getty, anything else prompt.
enum class RecordGroup { normal, getty, prompt };
RecordGroup record_group(std::int32_t method);

// Everything saving one result writes: the generation record (the flat
// object kept in the picture's user comment and the row's `usercomment`,
// marked by its `lexinharbour` member), the title, description and keywords
// written into the picture, and the row update.
struct SavePlan {
    RecordGroup group;
    json::Json record;
    std::string record_text;  // compact, keys in ascending byte order
    std::string title;
    std::string description;
    std::vector<std::string> keywords;
    json::Json row_update;  // the members update_file_from_json understands
};

// Works out the plan for saving `result` (any JSON value; members of another
// kind than expected count as absent) under `method`. Its texts keep only the
// characters XML allows, in the row as in the picture.
SavePlan plan_save(std::int32_t method, const json::Json& result);

// Whether the plan carries what its group is for: a keyword list for the
// normal and Getty groups, a prompt text for the prompt group. A generated
// answer without it is not worth saving or charging.
bool has_generated_content(const SavePlan& plan);

// The failure of a generated answer without that content.
std::string missing_content_text(std::int32_t method);

}  // namespace lexin
