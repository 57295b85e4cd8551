#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "account/keychain.hpp"
#include "app_handle/app_handle.hpp"
#include "runtime/once_cell.hpp"

namespace lexin::account {

inline constexpr const char* token_account = "user_token";
inline constexpr const char* probe_account = "test";

// The token store: the current token for the run, kept between runs in the
// keychain or else in the scrambled token file.
struct AuthService {
    AppHandlePtr app_handle;                           // set by the set-up task
    std::optional<std::string> token;                  // the current token
    std::optional<std::filesystem::path> token_path;   // an explicit token-file path
    bool keyring_enabled = true;                       // decided once, at start-up
    std::shared_ptr<Keychain> keychain;
};

// The process-wide auth-service cell: no handle, no token, the system keychain.
// Lock order: never taken while the user-state lock is held.
const runtime::OnceCell<AuthService>::Handle& auth_service();

// Writes and deletes a probe item; true when both answer.
bool keyring_available(Keychain& keychain);

// The explicit path, else "token.enc" in the application's data folder.
std::optional<std::filesystem::path> token_file_path(const AuthService& auth);

// The keychain item first (when enabled), else the token file. An empty
// stored token counts as none.
std::expected<std::optional<std::string>, std::string> load_token(const AuthService& auth);

// The set-up task's first stage: stores the handle, probes the keychain and
// loads a saved token, which becomes current only while there is none yet.
void initialize_auth_service(const AppHandlePtr& app);

// Keeps the token in the keychain when a fresh probe says it works (then an
// older token file is removed), else in the token file; on success it is
// the current token. The caller holds the auth-service lock.
std::expected<void, std::string> save_token(AuthService& auth, const std::string& token);

// Deletes the keychain item (always tried; "no item" is fine) and the token
// file; on success there is no current token. Fails only when the token file
// cannot be removed, and then the token stays current.
std::expected<void, std::string> delete_token(AuthService& auth);

}  // namespace lexin::account
