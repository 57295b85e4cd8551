#pragma once

#include "json/json_text.hpp"

namespace lexin {

// `value` with every text in it, member names included, cut down to the
// characters XML 1.0 allows, as the picture's XMP packet holds them: so that
// the page, the row and the picture hold the same text.
json::Json with_xml_characters_only(json::Json value);

}  // namespace lexin
