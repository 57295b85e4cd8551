/*
 * Forces the three category members of an answer into fixed lists of accepted names.
 * normalize_categories treats each member on its own: it looks the value up in that member's list
 * and writes a fixed fallback when the lookup fails. A member that passes is left untouched, so a
 * second run changes nothing.
 */
#include "generation/agency_categories.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace lexin {

namespace {

constexpr std::array<std::string_view, 25> chinese_categories{
    "自然", "建筑", "节日", "商务", "医疗", "科技", "教育", "食物", "物体", "人物", "运动", "动物", "艺术",
    "工业", "标识", "背景", "户外", "运输", "科学", "宗教", "时尚", "抽象", "复古", "室内", "其它"};

constexpr std::array<std::string_view, 21> adobe_categories{
    "Animals", "Buildings and Architecture", "Business", "Drinks", "The Environment", "States of Mind",
    "Food", "Graphic Resources", "Hobbies and Leisure", "Industry", "Landscapes", "Lifestyle", "People",
    "Plants and Flowers", "Culture and Religion", "Science", "Social Issues", "Sports", "Technology",
    "Transport", "Travel"};

constexpr std::array<std::string_view, 27> shutterstock_categories{
    "Abstract", "Animals/Wildlife", "The Arts", "Backgrounds/Textures", "Beauty/Fashion",
    "Buildings/Landmarks", "Business/Finance", "Celebrities", "Education", "Food and Drink",
    "Healthcare/Medical", "Holidays", "Illustrations/Clip-Art", "Industrial", "Interiors", "Miscellaneous",
    "Nature", "Objects", "Parks/Outdoor", "People", "Religion", "Science", "Signs/Symbols",
    "Sports/Recreation", "Technology", "Transportation", "Vintage"};

// Names must match whole and in case: "food" is not found among the Adobe names although "Food"
// is.
template <std::size_t N>
bool is_one_of(const json::Json& value, const std::array<std::string_view, N>& names) {
    // The type test comes first because get_ref throws on a value that is not a string.
    if (!value.is_string()) return false;
    const auto& text = value.get_ref<const std::string&>();
    return std::find(names.begin(), names.end(), text) != names.end();
}

template <std::size_t N>
void keep_or_fall_back(json::Json& answer, const char* key, const std::array<std::string_view, N>& names,
                       const char* fallback) {
    auto it = answer.find(key);
    // Assigning through the key both creates a missing member and replaces one of the wrong type,
    // such as null.
    if (it == answer.end() || !is_one_of(*it, names)) answer[key] = fallback;
}

// One known element at either position is enough: ["自然", "x"] passes, while ["x", "y"] and an
// array of three do not.
bool is_valid_pair(const json::Json& pair) {
    return pair.is_array() && pair.size() == 2 &&
           (is_one_of(pair[0], chinese_categories) || is_one_of(pair[1], chinese_categories));
}

}  // namespace

void normalize_categories(json::Json& answer) {
    // The pair has its own check and an array as fallback, so it cannot go through
    // keep_or_fall_back.
    if (auto it = answer.find("zovirud_category"); it == answer.end() || !is_valid_pair(*it))
        answer["zovirud_category"] = json::Json::array({"背景", "其它"});
    keep_or_fall_back(answer, "adobe_category", adobe_categories, "Graphic Resources");
    keep_or_fall_back(answer, "shutterstock_category", shutterstock_categories, "Backgrounds/Textures");
}

}  // namespace lexin
