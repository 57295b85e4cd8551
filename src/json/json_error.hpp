#pragma once

#include <cstddef>
#include <expected>
#include <string>

namespace lexin::json {

// A refusal of the JSON reader. Most refusals get their position where they
// are raised; a record's own checks (a missing or duplicate field, a short
// array, a field's own rule) are raised without one and get it from the
// record's reader (see json_reader.hpp).
struct JsonError {
    std::string message;
    std::size_t line = 0;  // counted from 1; 0 while the error has no position yet
    std::size_t column = 0;

    bool placed() const { return line != 0; }

    // "MESSAGE at line L column C"; the bare message while it has no position.
    std::string text() const;
};

template <class T>
using JsonResult = std::expected<T, JsonError>;

}  // namespace lexin::json
