#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "account/charge_kind.hpp"

namespace lexin {

// How the answer of a mode is adjusted before it is saved.
enum class Adjustment { normal, getty, prompt };

// One row of the method code table: everything a generation mode decides.
struct GenerationMode {
    std::int32_t method;
    std::string_view command;        // "get_normal_keywords"
    std::string_view path;           // "/normal", appended to the service address
    std::string_view function_name;  // the body's `function`
    bool sends_preinput;
    Adjustment adjustment;
    std::size_t keyword_cap;     // Getty modes: the cap of `keywords`
    account::ChargeKind charge;  // what a saved picture is charged
};

// The mode of a method code, or none for a code outside 0 to 4.
const GenerationMode* generation_mode(std::int32_t method);

}  // namespace lexin
