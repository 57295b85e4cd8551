/*
 * Converts the account record between its saved JSON text, its in-memory form and the smaller
 * object shown to the page. Reading is driven by a field table, while writing lists the members by
 * hand, so a new field needs a row in both. The functions hold no state and work only on the
 * record they are handed.
 */
#include "account/user_state.hpp"

#include "json/record_reader.hpp"

namespace lexin::account {

using json::field;
using json::Field;
using json::Json;

namespace {

constexpr Field<UserState> user_state_fields[] = {
    field<&UserState::user_id>("user_id"),
    field<&UserState::email>("email"),
    field<&UserState::balance>("balance"),
    field<&UserState::is_overdue>("is_overdue"),
    field<&UserState::getuncountedfee>("getuncountedfee"),
    field<&UserState::serverlessurl>("serverlessurl"),
    field<&UserState::single_client_maximum_concurrent_quantity>("single_client_maximum_concurrent_quantity"),
    field<&UserState::selectpagesize>("selectpagesize"),
    field<&UserState::enorcn>("enorcn"),
    field<&UserState::gettyornormal>("gettyornormal"),
    field<&UserState::keywordsorprompt>("keywordsorprompt"),
    field<&UserState::workingDirectory>("workingDirectory"),
};
// 12 equals the number of rows in user_state_fields and has to change with it.
constexpr json::RecordLayout<UserState> user_state_record{"UserState", user_state_fields, 12};

template <class T>
Json or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Only absence brings in the fallback: a stored 0 or empty string is kept as it is.
template <class T, class D>
Json or_default(const std::optional<T>& value, D fallback) {
    return value ? Json(*value) : Json(fallback);
}

}  // namespace

std::string user_state_text(const UserState& s) {
    // Declared order, not key order: written member by member.
    const std::pair<const char*, Json> members[] = {
        {"user_id", or_null(s.user_id)},
        {"email", or_null(s.email)},
        {"balance", or_null(s.balance)},
        {"is_overdue", or_null(s.is_overdue)},
        {"getuncountedfee", or_null(s.getuncountedfee)},
        {"serverlessurl", or_null(s.serverlessurl)},
        {"single_client_maximum_concurrent_quantity", or_null(s.single_client_maximum_concurrent_quantity)},
        {"selectpagesize", or_null(s.selectpagesize)},
        {"enorcn", or_null(s.enorcn)},
        {"gettyornormal", or_null(s.gettyornormal)},
        {"keywordsorprompt", or_null(s.keywordsorprompt)},
        {"workingDirectory", or_null(s.workingDirectory)},
    };
    std::string text = "{";
    for (const auto& [key, value] : members) {
        // The text has length 1 while it holds just the brace, so the first member gets no comma:
        // {"user_id":null and then ,"email":null.
        if (text.size() > 1) text += ',';
        text += json::to_text(Json(key)) + ":" + json::to_text(value);
    }
    return text + "}";
}

json::JsonResult<UserState> read_user_state(std::string_view text) {
    return json::read_whole_text(text,
                                 [](json::JsonReader& reader) { return json::read_record(reader, user_state_record); });
}

// An empty record gives email "User", page size 10 and 1 for the next three numbers. The balance
// and other account values are left out of the view.
Json user_view(const UserState& s) {
    return Json{
        {"email", or_default(s.email, "User")},
        {"selectpagesize", or_default(s.selectpagesize, 10)},
        {"enorcn", or_default(s.enorcn, 1)},
        {"gettyornormal", or_default(s.gettyornormal, 1)},
        {"keywordsorprompt", or_default(s.keywordsorprompt, 1)},
        {"workingDirectory", or_default(s.workingDirectory, "")},
    };
}

// user_id, email and the view settings stay, so a signed-in record does not turn into the guest
// state here.
void forget_account_values(UserState& s) {
    s.balance.reset();
    s.getuncountedfee.reset();
    s.is_overdue.reset();
    s.single_client_maximum_concurrent_quantity.reset();
    s.serverlessurl.reset();
}

}  // namespace lexin::account
