#pragma once

#include <cstddef>
#include <string_view>

namespace lexin::json {

// Whether JSON text opens more than `limit` arrays or objects inside one
// another. Looks at the text alone, in one pass without recursion, so it can
// turn hostile nesting away before any tree is built, copied or destroyed.
// Brackets inside strings do not count; the text need not be valid JSON.
bool nests_deeper_than(std::string_view text, std::size_t limit);

}  // namespace lexin::json
