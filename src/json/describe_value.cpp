/*
 * Names a JSON value for error messages, with scalars shown in full and containers only by kind.
 */
#include "json/describe_value.hpp"

#include <charconv>
#include <cmath>

namespace lexin::json {

std::string float_digits(double value) {
    // NaN and infinities are handled first, since the ".0" step below would turn inf into inf.0.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Fixed notation of a double takes at most about 330 characters, so 400 are enough.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string digits = ec == std::errc{} ? std::string(buffer, end) : std::to_string(value);
    // 1e21 comes out as 22 digits without a point and gets ".0"; 0.25 stays as it is.
    if (digits.find('.') == std::string::npos) digits += ".0";
    return digits;
}

std::string describe_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return "string " + to_text(value);
        case Json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case Json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Json::value_t::number_float:
            return "floating point `" + float_digits(value.get<double>()) + "`";
        case Json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "null";
    }
}

}  // namespace lexin::json
