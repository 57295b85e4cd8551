#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_reader.hpp"

namespace lexin {

// Every answer of the generation service.
struct GeminiResponse {
    std::string message;
    json::Json result;  // any value, null included
};

// The data of the account service's balance answer.
struct BalanceData {
    std::int64_t balance = 0;
    std::int64_t getuncountedfee = 0;
    bool isoverdue = false;
    std::int32_t single_client_maximum_concurrent_quantity = 0;
    std::optional<std::string> serverlessurl_for_version;
    std::optional<std::string> serverlessurl;
};

// The user in the account service's login answer.
struct UserData {
    json::Json userid;  // held as received; see user_id_text
    std::string email;
    std::optional<std::int32_t> selectpagesize;
    std::optional<std::int32_t> enorcn;
    std::optional<std::int32_t> gettyornormal;
    std::optional<std::int32_t> keywordsorprompt;
    std::optional<std::string> workingDirectory;
};

// The whole body of a generation-service answer; blanks may surround it.
json::JsonResult<GeminiResponse> read_gemini_response(std::string_view body);

// The value of the balance answer's `data` member: null gives none.
json::JsonResult<std::optional<BalanceData>> read_balance_data(json::JsonReader& reader);

// The value of the login answer's `user` member; null is refused.
json::JsonResult<UserData> read_user_data(json::JsonReader& reader);

// A flag the account service sends as a boolean or as an integer: 0 is
// false, any other integer true. Other numbers give "expected integer 0 or 1",
// other values "expected boolean or integer" (without a position: the
// record around the flag places it).
json::JsonResult<bool> bool_from_int(json::JsonReader& reader);

// The user id as text: a string as it is, an integer within the signed
// 64-bit range as its decimal digits, anything else the empty text.
std::string user_id_text(const json::Json& userid);

}  // namespace lexin
