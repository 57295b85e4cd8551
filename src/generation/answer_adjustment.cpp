/*
 * Edits a service answer in place according to the mode's adjustment. The normal path runs in a
 * fixed order: cap the keyword lists, repair the key keywords and the English title, check the
 * categories, and last copy the chosen language into the plain members. The later steps read what
 * the earlier ones wrote. Members that are missing or of the wrong type are mostly skipped, not
 * reported.
 */
#include "generation/answer_adjustment.hpp"

#include <string_view>

#include "generation/agency_categories.hpp"
#include "generation/keyword_list.hpp"
#include "ordavine/text.hpp"
#include "ordavine/utf8.hpp"

namespace lexin {

namespace {

constexpr std::size_t chinese_keyword_cap = 30;
constexpr std::size_t english_keyword_cap = 49;

// Counts the steps from white space into a word, so runs of spaces and spaces at the ends add
// nothing: " Red fox  runs" gives 3 and empty text gives 0.
std::size_t word_count(std::string_view text) {
    std::size_t words = 0;
    bool in_word = false;
    while (!text.empty()) {
        const auto character = ordavine::utf8_code_point_at(text, 0);
        // A byte that decodes to no character is stepped over alone and counts as part of a word,
        // so the loop keeps advancing on malformed text.
        const std::size_t length = character ? character->length : 1;
        if (character && ordavine::is_white_space(character->value)) {
            in_word = false;
        } else if (!in_word) {
            ++words;
            in_word = true;
        }
        text.remove_prefix(length);
    }
    return words;
}

void cap_member(json::Json& answer, const char* key, std::size_t cap) {
    if (auto it = answer.find(key); it != answer.end() && it->is_array()) *it = dedupe_and_cap(*it, cap);
}

// `kind` is the type test the source must pass; otherwise `to` keeps whatever it held.
void copy_member_if(json::Json& answer, const char* from, const char* to, bool (json::Json::*kind)() const noexcept) {
    auto it = answer.find(from);
    if (it == answer.end() || !((*it).*kind)()) return;
    // Copied out before answer[to] may insert a member, so the value does not depend on `it`
    // staying valid.
    json::Json copy = *it;
    answer[to] = std::move(copy);
}

// Only 1 selects Chinese; other values select English.
void choose_language(json::Json& answer, std::int32_t enorcn) {
    const bool chinese = enorcn == 1;
    copy_member_if(answer, chinese ? "title_cn" : "title_en", "title", &json::Json::is_string);
    copy_member_if(answer, chinese ? "description_cn" : "description_en", "description", &json::Json::is_string);
    const char* keywords = chinese ? "keywords_cn" : "keywords_en";
    if (auto it = answer.find(keywords); it != answer.end() && it->is_array()) {
        json::Json texts(text_elements(*it));
        answer["keywords"] = std::move(texts);
    }
}

}  // namespace

// One shared text is enough. An empty key list matches nothing and gives false, which makes the
// normal adjustment pick new key keywords.
bool key_keywords_match(const json::Json& answer) {
    auto key = answer.find("keykeywords_cn");
    auto all = answer.find("keywords_cn");
    if (key == answer.end() || all == answer.end() || !key->is_array() || !all->is_array()) return false;
    for (const auto& wanted : *key)
        if (wanted.is_string())
            for (const auto& keyword : *all)
                if (keyword == wanted) return true;
    return false;
}

bool title_is_long_enough(const json::Json& answer) {
    auto title = answer.find("title_en");
    if (title == answer.end() || !title->is_string()) return false;
    return word_count(title->get_ref<const std::string&>()) >= 5;
}

void apply_normal_adjustment(json::Json& answer, std::int32_t enorcn, std::int32_t method) {
    answer["enorcn"] = enorcn;
    cap_member(answer, "keywords_cn", chinese_keyword_cap);
    cap_member(answer, "keywords_en", english_keyword_cap);
    answer["method"] = method;
    // Runs after the capping, so a key keyword that was cut from the list no longer counts as a
    // match.
    if (!key_keywords_match(answer)) {
        if (auto it = answer.find("keywords_cn"); it != answer.end() && it->is_array()) {
            json::Json first_two = json::Json::array();
            // A list of one gives one key keyword, and an empty list gives an empty array.
            for (std::size_t i = 0; i < it->size() && i < 2; ++i) first_two.push_back((*it)[i]);
            answer["keykeywords_cn"] = std::move(first_two);
        }
    }
    // The suffix adds three words, once: "Red fox" becomes "Red fox Very good content.", which has
    // five. A missing title is not created.
    if (!title_is_long_enough(answer)) {
        if (auto it = answer.find("title_en"); it != answer.end() && it->is_string())
            *it = it->get<std::string>() + " Very good content.";
    }
    normalize_categories(answer);
    // Must stay last so that `title` and `keywords` receive the lengthened title and the capped
    // list.
    choose_language(answer, enorcn);
}

// Only the normal branch records the caller's enorcn; the prompt branch writes 0 in its place.
void adjust_answer(const GenerationMode& mode, json::Json& answer, std::int32_t enorcn) {
    switch (mode.adjustment) {
    case Adjustment::normal:
        apply_normal_adjustment(answer, enorcn, mode.method);
        break;
    case Adjustment::getty:
        cap_member(answer, "keywords", mode.keyword_cap);
        answer["method"] = mode.method;
        break;
    case Adjustment::prompt:
        answer["iskeywords"] = 0;
        answer["isgetty"] = 0;
        answer["enorcn"] = 0;
        answer["isdone"] = 1;
        answer["method"] = 2;
        break;
    }
}

}  // namespace lexin
