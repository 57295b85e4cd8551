/*
 * Makes the answers that do not depend on the route, apart from the route's own good answer, which
 * the caller passes in and which is returned as it is or with a member repeated.
 */
#include "named_answers.hpp"

#include <array>
#include <algorithm>

namespace fake_services {
namespace {

constexpr std::array<std::string_view, 4> common_names = {"good", "html", "refusal", "duplicate_keys"};

Answer html_page() {
    return Answer{502,
                  "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>"
                  "<body><h1>502 Bad Gateway</h1><hr><p>nginx</p></body></html>\n",
                  "text/html; charset=utf-8"};
}

// {"a":1,"b":2} gives {"a":1,"a":1,"b":2}: the text no strict reader accepts.
Answer with_first_member_twice(Answer good) {
    Json value = Json::parse(good.body, nullptr, false);
    // Without a first member there is nothing to repeat, so the body goes back unchanged.
    if (!value.is_object() || value.empty()) return good;
    auto first = value.begin();
    std::string member = Json(first.key()).dump() + ":" + lexin::json::to_text(first.value());
    // Position 1 is right after the opening brace only if the body starts with it, without blanks
    // before.
    good.body.insert(1, member + ",");
    return good;
}

}  // namespace

bool is_common_answer(std::string_view name) { return std::ranges::find(common_names, name) != common_names.end(); }

Answer common_answer(std::string_view name, const Answer& good) {
    if (name == "html") return html_page();
    if (name == "refusal") return envelope(401, "Refused");
    if (name == "duplicate_keys") return with_first_member_twice(good);
    // Reached for "good" and for any name not matched above, so callers check names with
    // is_common_answer first.
    return good;
}

}  // namespace fake_services
