/*
 * Holds the constant table of generation modes and finds a row by its method code.
 */
#include "generation/generation_mode.hpp"

#include <array>

namespace lexin {

namespace {

using account::ChargeKind;

// The code is used as the index, so row n must carry method n; reordering rows would select the
// wrong mode.
constexpr std::array<GenerationMode, 5> modes{{
    {0, "get_normal_keywords", "/normal", "chinesegetkeywords", true, Adjustment::normal, 0, ChargeKind::normal},
    {1, "get_getty_keywords", "/getty", "ruruzuradadoduvur1", true, Adjustment::getty, 49, ChargeKind::getty},
    {2, "get_prompt_keywords", "/prompt", "getprompt", false, Adjustment::prompt, 0, ChargeKind::prompt},
    {3, "get_normal_enhanced_keywords", "/normalEnhanced", "chinesegetkeywords", true, Adjustment::normal, 0,
     ChargeKind::normal_enhanced},
    {4, "get_getty_enhanced_keywords", "/gettyEnhanced", "ruruzuradadoduvur1", true, Adjustment::getty, 50,
     ChargeKind::getty_enhanced},
}};

}  // namespace

const GenerationMode* generation_mode(std::int32_t method) {
    // The negative test must precede the cast to size_t. Code 5 equals the table's size and gives
    // null.
    if (method < 0 || method >= static_cast<std::int32_t>(modes.size())) return nullptr;
    return &modes[static_cast<std::size_t>(method)];
}

}  // namespace lexin
