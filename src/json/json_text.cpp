/*
 * Both tree types are printed by nlohmann's dump: indent -1 selects the single-line form, and the
 * replace handler substitutes invalid bytes where the default would throw.
 */
#include "json/json_text.hpp"

namespace lexin::json {

std::string to_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string to_text(const OrderedJson& value) {
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace lexin::json
