#pragma once

#include <string>
#include <string_view>

namespace lexin::webfiles {

// The file path a page request names: one trailing "/" dropped, the rest
// percent-decoded (invalid UTF-8 replaced by U+FFFD), one leading "/"
// dropped; nothing left names "index.html". The result has no leading "/".
std::string requested_path(std::string_view url_path);

// Decodes "%XX" escapes; a "%" without two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace lexin::webfiles
