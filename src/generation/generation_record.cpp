/*
 * Turns a generation result of uncertain shape into a complete save plan. The result is first
 * cleaned for XML, then read through a view that treats members of the wrong kind as absent. The
 * method's group decides which members give the title, description and keywords and which shape
 * the record takes. The record's text is made last, because the row update carries it, and the
 * content check afterwards reads only the finished plan.
 */
#include "generation/generation_record.hpp"

#include <array>
#include <limits>
#include <optional>

#include "generation/keyword_list.hpp"
#include "generation/xml_text.hpp"

namespace lexin {

namespace {

constexpr std::array<const char*, 5> prompt_keys{"prompt1", "prompt2", "prompt3", "prompt4", "prompt5"};

// Members of the result, looked up by exact name; any other kind than the
// one asked for counts as absent.
class ResultView {
public:
    // Keeps a reference, so the viewed JSON must outlive the view; plan_save holds the cleaned
    // value in a local for this.
    explicit ResultView(const json::Json& result) : result_(result) {}

    const json::Json* member(const char* key) const {
        // A result that is a list, text or null thus acts as an object without members.
        if (!result_.is_object()) return nullptr;
        auto it = result_.find(key);
        return it == result_.end() ? nullptr : &*it;
    }
    // Absent and empty stay distinct here, which the Getty fallbacks in plan_save depend on.
    std::optional<std::string> text(const char* key) const {
        const json::Json* value = member(key);
        if (!value || !value->is_string()) return std::nullopt;
        return value->get<std::string>();
    }
    std::string text_or_empty(const char* key) const { return text(key).value_or(""); }
    std::optional<std::vector<std::string>> texts(const char* key) const {
        const json::Json* value = member(key);
        if (!value || !value->is_array()) return std::nullopt;
        return text_elements(*value);
    }
    std::vector<std::string> texts_or_empty(const char* key) const {
        return texts(key).value_or(std::vector<std::string>{});
    }
    // An integer member as a signed 64-bit value narrowed to 32 bits.
    std::int32_t narrowed_integer(const char* key) const {
        const json::Json* value = member(key);
        if (!value || !value->is_number_integer()) return 0;
        // An unsigned value above the signed 64-bit maximum gives 0 instead of wrapping to a
        // negative number.
        if (value->is_number_unsigned() &&
            value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return 0;
        // Only the low 32 bits survive: 4294967297 becomes 1, which plan_save then takes as the
        // "_cn" choice.
        return static_cast<std::int32_t>(value->get<std::int64_t>());
    }

private:
    const json::Json& result_;
};

// The first of coreKeywords, keykeywords_cn and keykeywords_en present in the
// result; a present null counts.
const json::Json* core_keywords(const ResultView& result) {
    // The order is the priority. With coreKeywords null and keykeywords_cn filled, the null is
    // returned and the list is not looked at.
    for (const char* key : {"coreKeywords", "keykeywords_cn", "keykeywords_en"})
        if (const json::Json* value = result.member(key)) return value;
    return nullptr;
}

// The members every record shape may carry, each under its own condition.
void add_optional_members(json::Json& record, const ResultView& result) {
    // Copied whatever its kind, null included, while the two categories below must be non-empty
    // texts.
    if (const json::Json* pair = result.member("zovirud_category")) record["zovirud_category"] = *pair;
    for (const char* key : {"adobe_category", "shutterstock_category"})
        if (auto category = result.text(key); category && !category->empty()) record[key] = *category;
    if (const json::Json* core = core_keywords(result)) record["coreKeywords"] = *core;
}

json::Json flags(std::int32_t method, std::int32_t iskeywords, std::int32_t isgetty, std::int32_t enorcn) {
    return {{"lexinharbour", "lexinharbour"}, {"method", method}, {"iskeywords", iskeywords},
            {"isgetty", isgetty}, {"enorcn", enorcn}, {"isdone", 1}};
}

}  // namespace

// Codes outside the mode table also land in the prompt group, so every code has a record shape.
RecordGroup record_group(std::int32_t method) {
    if (method == 0 || method == 3) return RecordGroup::normal;
    if (method == 1 || method == 4) return RecordGroup::getty;
    return RecordGroup::prompt;
}

SavePlan plan_save(std::int32_t method, const json::Json& result_value) {
    // What the picture's XMP can hold is what the row holds too.
    const json::Json cleaned = with_xml_characters_only(result_value);
    const ResultView result(cleaned);
    const std::int32_t enorcn = result.narrowed_integer("enorcn");
    SavePlan plan{.group = record_group(method), .record = {}, .record_text = {}, .title = {},
                  .description = {}, .keywords = {}, .row_update = {}};

    if (plan.group == RecordGroup::getty) {
        // The fallback applies only when the plain member is absent or not a text. With title ""
        // and title_en "Sea", the title stays empty; an empty keywords list likewise blocks
        // keywords_en.
        plan.title = result.text("title").value_or(result.text_or_empty("title_en"));
        plan.description = result.text("description").value_or(result.text_or_empty("description_en"));
        plan.keywords = result.texts("keywords").value_or(result.texts_or_empty("keywords_en"));
    } else {
        // Only 1 selects "_cn"; 0, 2 or a missing enorcn selects "_en".
        const char* suffix = enorcn == 1 ? "_cn" : "_en";
        plan.title = result.text_or_empty((std::string("title") + suffix).c_str());
        plan.description = result.text_or_empty((std::string("description") + suffix).c_str());
        plan.keywords = result.texts_or_empty((std::string("keywords") + suffix).c_str());
    }

    switch (plan.group) {
    case RecordGroup::normal:
        // The record keeps both languages, whereas the plan's own title, description and keywords
        // hold just the chosen one.
        plan.record = flags(method, 1, 0, enorcn);
        for (const char* key : {"title_en", "title_cn", "description_en", "description_cn", "message"})
            plan.record[key] = result.text_or_empty(key);
        for (const char* key : {"keywords_en", "keywords_cn"})
            plan.record[key] = result.texts_or_empty(key);
        // Kept as sent, without the text filter used for the lists above, and left out when
        // absent.
        if (const json::Json* key_keywords = result.member("keykeywords_cn"))
            plan.record["keykeywords_cn"] = *key_keywords;
        break;
    case RecordGroup::getty:
        plan.record = flags(method, 1, 1, 0);
        plan.record["title"] = plan.title;
        plan.record["description"] = plan.description;
        plan.record["keywords"] = plan.keywords;
        break;
    case RecordGroup::prompt:
        plan.record = flags(method, 0, 0, 0);
        // All five keys are written, empty when absent, because has_generated_content reads them
        // with at(), which throws on a missing key.
        for (const char* key : prompt_keys) plan.record[key] = result.text_or_empty(key);
        break;
    }
    // Must follow the switch, since each case assigns a fresh record, and precede the text below,
    // which would otherwise lack these members.
    add_optional_members(plan.record, result);
    plan.record_text = json::to_text(plan.record);

    // The row gets the same title and description as the picture, the keywords as one comma-joined
    // text, and the whole record as its user comment.
    plan.row_update = {
        {"title", plan.title},
        {"keywords", join_keywords(plan.keywords, ",")},
        {"description", plan.description},
        {"UserComment", plan.record_text},
        {"iskeywords", method == 2 ? 0 : 1},
        {"isdone", 1},
        {"isgetty", plan.group == RecordGroup::getty ? 1 : 0},
        {"method", method},
        {"enorcn", enorcn},
    };
    return plan;
}

bool has_generated_content(const SavePlan& plan) {
    // Tests the chosen language only: with enorcn 1, a result holding nothing but keywords_en has
    // no content here. A list of numbers also counts as empty, since only texts were kept.
    if (plan.group != RecordGroup::prompt) return !plan.keywords.empty();
    for (const char* key : prompt_keys)
        if (!plan.record.at(key).get_ref<const std::string&>().empty()) return true;
    return false;
}

std::string missing_content_text(std::int32_t method) {
    return record_group(method) == RecordGroup::prompt ? "No prompts returned from API"
                                                       : "No keywords returned from API";
}

}  // namespace lexin
