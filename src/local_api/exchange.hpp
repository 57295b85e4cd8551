#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lexin::local_api {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A request as it arrived: its method, its decoded path without the query,
// and its header lines in arrival order, repeated names kept.
struct Request {
    std::string method;
    std::string path;
    HeaderList headers;

    // Header names compare without regard to ASCII letter case.
    std::size_t header_count(std::string_view name) const;
    bool has_header(std::string_view name) const { return header_count(name) > 0; }
    // The value of the `index`th header of that name, or "" when there is none.
    std::string header(std::string_view name, std::size_t index = 0) const;
};

// An answer, before the server frames it (it adds Content-Length itself, and
// leaves the body out for HEAD).
struct Reply {
    int status = 0;
    HeaderList headers;
    std::string body;
    // Whether the connection ends once the answer is written.
    bool close = false;

    // Sets the header, in place of any earlier value of that name.
    void set_header(std::string_view name, std::string value);
    void set_content(std::string text, std::string content_type);
};

}  // namespace lexin::local_api
