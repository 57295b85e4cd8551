/*
 * Appends the position to an error's message when it has one.
 */
#include "json/json_error.hpp"

namespace lexin::json {

std::string JsonError::text() const {
    if (!placed()) return message;
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace lexin::json
