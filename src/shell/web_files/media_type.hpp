#pragma once

#include <string>
#include <string_view>

namespace lexin::webfiles {

// The media type of a served file: its content decides first (a GIF picture,
// an HTML document, ...) unless the path ends in ".svg"; unrecognised or
// plain-text content leaves it to the path's extension, "text/html" by default.
std::string media_type_for(std::string_view requested_path, std::string_view content);

// The Content-Type to send: text types carry "; charset=utf-8" so that the
// page's Chinese text is never decoded in another character set.
std::string content_type_for(std::string_view media_type);

}  // namespace lexin::webfiles
