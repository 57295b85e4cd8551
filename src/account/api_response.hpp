#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_reader.hpp"
#include "records/service_records.hpp"

namespace lexin::account {

// The account service's envelope of every answer. `status` is the service's
// own outcome (200 is success), independent of the HTTP status.
template <class Data>
struct Envelope {
    std::int32_t status = 0;
    std::string message;
    std::optional<Data> data;  // absent or null: none
};

using ApiResponse = Envelope<json::Json>;
using BalanceResponse = Envelope<BalanceData>;

// The whole reply text as an envelope, object form or the array of exactly
// three values; only blanks may follow. `data` kept as any JSON value.
json::JsonResult<ApiResponse> read_api_response(std::string_view body);

// The balance reply: the envelope with `data` read as a balance record.
json::JsonResult<BalanceResponse> read_balance_response(std::string_view body);

// The sign-in reply, a bare object {token, user} (or the array [token, user]).
struct LoginResponse {
    std::string token;
    UserData user;
};
json::JsonResult<LoginResponse> read_login_response(std::string_view body);

}  // namespace lexin::account
