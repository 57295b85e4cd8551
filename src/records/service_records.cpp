/*
 * Reads the services' JSON answers into structs through constant tables that tie each member name
 * to a struct field. The read functions hand a table to the shared record reader, which does the
 * parsing; a field that needs its own conversion names a function in its table entry, as isoverdue
 * does with bool_from_int.
 */
#include "records/service_records.hpp"

#include "json/record_reader.hpp"

namespace lexin {

using json::field;
using json::Field;
using json::JsonReader;
using json::JsonResult;
using json::RecordLayout;

namespace {

constexpr Field<GeminiResponse> gemini_fields[] = {
    field<&GeminiResponse::message>("message"),
    field<&GeminiResponse::result>("result"),
};
constexpr RecordLayout<GeminiResponse> gemini_record{"GeminiResponse", gemini_fields, 2};

// Order matters: the 4 in the layout below covers the leading entries, so the two addresses must
// stay last.
constexpr Field<BalanceData> balance_fields[] = {
    field<&BalanceData::balance>("balance"),
    field<&BalanceData::getuncountedfee>("getuncountedfee"),
    field<&BalanceData::isoverdue, bool_from_int>("isoverdue"),
    field<&BalanceData::single_client_maximum_concurrent_quantity>("single_client_maximum_concurrent_quantity"),
    field<&BalanceData::serverlessurl_for_version>("serverlessurl_for_version"),
    field<&BalanceData::serverlessurl>("serverlessurl"),
};
// The two addresses may be left out of the array form.
constexpr RecordLayout<BalanceData> balance_record{"BalanceData", balance_fields, 4};

constexpr Field<UserData> user_fields[] = {
    field<&UserData::userid>("userid"),
    field<&UserData::email>("email"),
    field<&UserData::selectpagesize>("selectpagesize"),
    field<&UserData::enorcn>("enorcn"),
    field<&UserData::gettyornormal>("gettyornormal"),
    field<&UserData::keywordsorprompt>("keywordsorprompt"),
    field<&UserData::workingDirectory>("workingDirectory"),
};
// The optional fields may be absent from the object form but not from the
// array form, where null stands for none.
constexpr RecordLayout<UserData> user_record{"UserData", user_fields, 7};

}  // namespace

JsonResult<GeminiResponse> read_gemini_response(std::string_view body) {
    return json::read_whole_text(body, [](JsonReader& reader) { return json::read_record(reader, gemini_record); });
}

JsonResult<std::optional<BalanceData>> read_balance_data(JsonReader& reader) {
    return json::read_nullable(reader, [](JsonReader& r) { return json::read_record(r, balance_record); });
}

// No read_nullable here, unlike the balance data, so a null reaches the record reader and is
// refused there.
JsonResult<UserData> read_user_data(JsonReader& reader) { return json::read_record(reader, user_record); }

JsonResult<bool> bool_from_int(JsonReader& reader) {
    auto value = reader.read_value();
    if (!value) return std::unexpected(std::move(value.error()));
    if (value->is_boolean()) return value->get<bool>();
    // An integer 0 still fills the optional, so the value itself is compared: 0 gives false, 2
    // gives true.
    if (const auto number = json::as_i64(*value)) return *number != 0;
    // Reached only by numbers that as_i64 gave no value for; it must come before the general
    // message to keep the two errors apart.
    if (value->is_number()) return std::unexpected(json::JsonError{"expected integer 0 or 1"});
    return std::unexpected(json::JsonError{"expected boolean or integer"});
}

// An empty result is ambiguous: it comes from an empty string id as well as from null or another
// unusable value.
std::string user_id_text(const json::Json& userid) {
    if (userid.is_string()) return userid.get<std::string>();
    if (const auto number = json::as_i64(userid)) return std::to_string(*number);
    return "";
}

}  // namespace lexin
