/*
 * Builds the answers of the generation paths, good ones and deliberately odd ones. AnswerBook
 * loads the good values once and checks that each group has at least one, which is what lets
 * good_value index without checking. generation_answer then takes its own copy of a good value,
 * bends it according to the name, and wraps it in the success message. The result is normally a
 * JSON text inside the JSON body; some names replace it with another type.
 */
#include "generation_answers.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

namespace fake_services {
namespace {

// A name added here needs its own branch in generation_answer, which otherwise sends the unchanged
// good value. "good" is not listed, so is_generation_answer is false for it.
constexpr std::array<std::string_view, 11> generation_names = {
    "object_result", "duplicates",   "non_text_items", "too_many_keywords", "short_title", "wrong_categories",
    "empty_result",  "null_result", "array_result",   "number_result",     "text_result"};

constexpr std::array<const char*, 3> keyword_lists = {"keywords", "keywords_en", "keywords_cn"};
constexpr std::array<const char*, 2> titles = {"title", "title_en"};
constexpr std::size_t many_keywords = 60;
constexpr std::size_t short_title_words = 3;

// Lists that are missing or not arrays are skipped, so a value with only "keywords" is changed
// there alone.
void for_each_keyword_list(Json& value, const std::function<void(Json&)>& change) {
    for (const char* name : keyword_lists) {
        if (value.contains(name) && value[name].is_array()) change(value[name]);
    }
}

void repeat_keywords(Json& list) {
    // Appending to a list while walking it would invalidate the iterators, so the walk goes over a
    // copy: a, b becomes a, b, a, b.
    Json once = list;
    for (const Json& keyword : once) list.push_back(keyword);
}

void mix_in_non_texts(Json& list) {
    Json others = Json::array({5, nullptr, true, Json{{"k", "v"}}, Json::array({"x"}), 1.5});
    // The odd items go in after the first keyword, so a, b becomes a, the six others, b. The
    // minimum keeps the position inside an empty list.
    list.insert(list.begin() + std::min<std::ptrdiff_t>(1, std::ssize(list)), others.begin(), others.end());
}

// Numbers the first keyword until there are 60: a list of two starting with "sky" gains "sky 1" to
// "sky 58". A list already that long is left alone, and the first item must be a text.
void add_keywords_up_to_many(Json& list) {
    std::string stem = list.empty() ? "keyword" : list.front().get<std::string>();
    for (std::size_t i = 1; list.size() < many_keywords; ++i) list.push_back(stem + " " + std::to_string(i));
}

void shorten_titles(Json& value) {
    for (const char* name : titles) {
        if (!value.contains(name) || !value[name].is_string()) continue;
        std::istringstream words(value[name].get<std::string>());
        std::string word, shortened;
        // Splits at blanks and joins with single spaces: "A red fox in snow" becomes "A red fox".
        for (std::size_t i = 0; i < short_title_words && words >> word; ++i) shortened += (i ? " " : "") + word;
        value[name] = shortened;
    }
}

// Sets all three members whether or not the value had them. The trailing space in the last one is
// part of the answer.
void break_categories(Json& value) {
    value["zovirud_category"] = Json::array({"Nature", "Food"});
    value["adobe_category"] = "graphic resources";
    value["shutterstock_category"] = "Food and Drink ";
}

Answer result_answer(Json result) { return json_answer(200, Json{{"message", "success"}, {"result", std::move(result)}}); }

// One picture, one answer: a stable hash of its Base64 text.
std::size_t pick(std::string_view picture, std::size_t choices) {
    std::uint64_t hash = 14695981039346656037ull;
    // Written out because std::hash need not give the same number in another run. Going through
    // unsigned char keeps bytes above 127 from turning negative.
    for (unsigned char c : picture) hash = (hash ^ c) * 1099511628211ull;
    return static_cast<std::size_t>(hash % choices);
}

}  // namespace

std::expected<AnswerBook, std::string> AnswerBook::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected("cannot read " + file.string());
    AnswerBook book;
    book.groups_ = Json::parse(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), nullptr, false);
    for (const char* group : {"normal", "getty", "prompt"}) {
        if (book.groups_.is_discarded() || !book.groups_.contains(group) || !book.groups_[group].is_array() ||
            book.groups_[group].empty()) {
            return std::unexpected(file.string() + ": expected non-empty lists normal, getty and prompt");
        }
    }
    return book;
}

const Json& AnswerBook::good_value(const GenerationMode& mode, std::string_view picture, bool demo) const {
    const Json& group = groups_[std::string(mode.answers)];
    // The modulo in pick needs a non-empty group, which load has made sure of. The reference
    // points into the book and lasts no longer than it.
    return group[demo ? pick(picture, group.size()) : 0];
}

bool is_generation_answer(std::string_view name) {
    return std::ranges::find(generation_names, name) != generation_names.end();
}

// The first six names return at once with their own kind of result. The other five edit the value
// in place and reach the last line, which sends it as JSON text; "good" matches no branch and gets
// there unchanged.
Answer generation_answer(std::string_view name, Json value) {
    if (name == "object_result") return result_answer(std::move(value));
    if (name == "empty_result") return result_answer("{}");
    if (name == "null_result") return result_answer(nullptr);
    if (name == "array_result") return result_answer(Json::array({std::move(value)}));
    if (name == "number_result") return result_answer(42);
    if (name == "text_result") return result_answer("Sorry, I cannot describe this picture.");
    if (name == "duplicates") for_each_keyword_list(value, repeat_keywords);
    if (name == "non_text_items") for_each_keyword_list(value, mix_in_non_texts);
    if (name == "too_many_keywords") for_each_keyword_list(value, add_keywords_up_to_many);
    if (name == "short_title") shorten_titles(value);
    if (name == "wrong_categories") break_categories(value);
    return result_answer(lexin::json::to_text(value));
}

}  // namespace fake_services
