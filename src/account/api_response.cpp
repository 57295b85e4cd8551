/*
 * Turns the account service's reply texts into typed records. Each reader hands its text and a
 * constant layout to one shared template, which reads a single record from the whole text. The
 * layouts tie JSON names to struct members and, for nested records, to the function that reads
 * them.
 */
#include "account/api_response.hpp"

#include "json/record_reader.hpp"

namespace lexin::account {

using json::field;
using json::Field;
using json::JsonReader;
using json::RecordLayout;

namespace {

// Row order matters as well as the names: in the array form the values come by position, so [200,
// "ok", null] gives status 200, message "ok" and no data.
constexpr Field<ApiResponse> api_fields[] = {
    field<&ApiResponse::status>("status"),
    field<&ApiResponse::message>("message"),
    field<&ApiResponse::data>("data"),
};
constexpr RecordLayout<ApiResponse> api_record{"ApiResponse", api_fields, 3};

constexpr Field<BalanceResponse> balance_fields[] = {
    field<&BalanceResponse::status>("status"),
    field<&BalanceResponse::message>("message"),
    field<&BalanceResponse::data, read_balance_data>("data"),
};
constexpr RecordLayout<BalanceResponse> balance_record{"ApiResponse", balance_fields, 3};

constexpr Field<LoginResponse> login_fields[] = {
    field<&LoginResponse::token>("token"),
    field<&LoginResponse::user, read_user_data>("user"),
};
constexpr RecordLayout<LoginResponse> login_record{"LoginResponse", login_fields, 2};

template <class Record>
json::JsonResult<Record> read_whole(std::string_view body, const RecordLayout<Record>& layout) {
    return json::read_whole_text(body, [&](JsonReader& reader) { return json::read_record(reader, layout); });
}

}  // namespace

json::JsonResult<ApiResponse> read_api_response(std::string_view body) { return read_whole(body, api_record); }

json::JsonResult<BalanceResponse> read_balance_response(std::string_view body) {
    return read_whole(body, balance_record);
}

json::JsonResult<LoginResponse> read_login_response(std::string_view body) { return read_whole(body, login_record); }

}  // namespace lexin::account
