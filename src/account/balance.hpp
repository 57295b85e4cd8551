#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "account/api_service.hpp"
#include "account/user_state.hpp"
#include "records/service_records.hpp"

namespace lexin::account {

// The balance request: POST "/api/client_getbalance" with {"version": the application's version}
// and the stored Authorization value. The caller holds the API service
// cell. Fails with the transport's error, "Failed to parse response: ...",
// the envelope's message when its status is not 200, or "No data in response".
std::expected<BalanceData, std::string> get_balance(const ApiService& service);

// The generation-service address of a balance record: each candidate is
// judged after stripping blanks and backticks at its ends, the address for
// this version first; possibly empty.
std::string choose_ai_base_url(const BalanceData& record);

// Which values the balance copy takes into the user state.
enum class BalanceCopy { with_concurrency, without_concurrency };

// Copies a fetched record into the user state; the address only when it is
// not empty, after writing `address_line` followed by it (unless the line is
// empty). The caller holds the user-state cell.
void copy_balance(UserState& state, const BalanceData& record, BalanceCopy copy, std::string_view address_line);

// The page's view of a record: balance, getuncountedfee, isoverdue, and the
// concurrency allowance when asked for.
json::Json balance_view(const BalanceData& record, BalanceCopy copy);

}  // namespace lexin::account
