/*
 * Keeps the process's one user record in step with a single string value in a settings store.
 * Saving, restoring and clearing each hold the cell's lock across their reads or writes of the
 * store, so none of them sees another's half-done change.
 */
#include "account/user_state_store.hpp"

#include "runtime/log_line.hpp"
#include "runtime/fatal.hpp"

namespace lexin::account {

// The static cell is built on the first call, and its maker gives an empty record, never an error.
const runtime::OnceCell<UserState>::Handle& user_state() {
    static runtime::OnceCell<UserState> cell;
    return cell.get([] { return std::expected<UserState, std::string>(UserState{}); });
}

std::expected<void, std::string> save_user_state(AppHandle& app) {
    auto store = app.open_store(user_state_store_file);
    if (!store) return std::unexpected(store.error());
    auto state = user_state()->lock();
    (*store)->set(user_state_key, json::Json(user_state_text(*state)));
    // On failure the new value has already been set in the open store; only the write to the file
    // is reported as failed.
    if (auto saved = (*store)->save(); !saved) return saved;
    log_line(LogStream::out, "[DEBUG] Saved user state to store");
    return {};
}

void restore_user_state(AppHandle& app) {
    auto store = app.open_store(user_state_store_file);
    if (!store) runtime::fatal("Failed to open store: " + store.error());
    // The cell is held while the store is read, so a sign-out (which empties
    // both under the same lock) cannot slip in between and be undone.
    auto state = user_state()->lock();
    const auto saved = (*store)->get(user_state_key);
    if (!saved || !saved->is_string()) return;
    auto restored = read_user_state(saved->get_ref<const std::string&>());
    if (!restored) return;
    if (*state != UserState{}) {
        log_line(LogStream::out, "[DEBUG] User state set before the restore; saved state left unused");
        return;
    }
    log_line(LogStream::out, "[DEBUG] Restored user state from store");
    *state = std::move(*restored);
}

// The record is emptied before the store is opened, so sign-out takes effect in memory even if the
// store cannot be opened.
void clear_user_state(AppHandle& app) {
    auto state = user_state()->lock();
    *state = UserState{};
    auto store = app.open_store(user_state_store_file);
    if (!store) return;
    (*store)->clear();
    if (auto saved = (*store)->save(); !saved)
        log_line(LogStream::out, "[DEBUG] Failed to clear user state from store: " + saved.error());
}

}  // namespace lexin::account
