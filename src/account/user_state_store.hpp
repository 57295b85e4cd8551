#pragma once

#include <expected>
#include <string>

#include "account/user_state.hpp"
#include "app_handle/app_handle.hpp"
#include "runtime/once_cell.hpp"

namespace lexin::account {

inline constexpr const char* user_state_store_file = "user_state.json";
inline constexpr const char* user_state_key = "user_state";

// The process-wide user-state cell; every field absent when made. Lock
// order: the innermost account lock: nothing takes the auth-service or API
// service lock while holding it.
const runtime::OnceCell<UserState>::Handle& user_state();

// Writes the current record into the store (key "user_state", the text form
// as a JSON string) and the store to its file at once, under the user-state
// lock. Gives the store's error text.
std::expected<void, std::string> save_user_state(AppHandle& app);

// The set-up task's restore: reads the saved record and puts it into the
// cell, but only while the cell is still empty, so a sign-in that finished
// first is never overwritten by stale saved state. An absent or unreadable
// value is passed over without a line; a store that cannot be opened ends
// the process ("Failed to open store: ...").
void restore_user_state(AppHandle& app);

// Sign-out: every field absent, and every key of the store removed and the
// store saved. Store failures are only logged.
void clear_user_state(AppHandle& app);

}  // namespace lexin::account
