/*
 * Keeps the sign-in token in memory and, between runs, in the keychain or a token file. Set-up
 * stores the application handle, probes the keychain and then loads, in that order, because the
 * file path depends on the handle and loading on the probe's result. Saving and deleting change
 * storage first and the token in memory last, so a failed save leaves the earlier token current.
 * The functions that take an AuthService do no locking of their own.
 */
#include "account/auth_service.hpp"

#include "account/token_file.hpp"
#include "ordavine/utf8.hpp"
#include "runtime/log.hpp"
#include "settings/data_dir.hpp"

namespace lexin::account {

namespace {

constexpr const char* probe_password = "lexinharbour-keyring-probe";

void debug(const std::string& text) { log::line(log::Stream::output, text); }

// A save to the keychain removes the token file, so a file beside the
// keychain's item was written later, by a sign-in while the keychain could not
// be reached; the item then holds an older sign-in, perhaps another user's,
// whose token would be charged for this user's pictures.
std::optional<std::string> newer_token_file(const AuthService& auth) {
    auto path = token_file_path(auth);
    if (!path) return std::nullopt;
    auto stored = read_token_file(*path);
    // Three cases count as no newer file: a read error, a missing file and an empty token. The
    // keychain's item is then used.
    if (!stored || !*stored || (*stored)->empty()) return std::nullopt;
    return std::move(**stored);
}

}  // namespace

const runtime::OnceCell<AuthService>::Handle& auth_service() {
    static runtime::OnceCell<AuthService> cell;
    return cell.get([] {
        AuthService auth;
        auth.keychain = system_keychain();
        return std::expected<AuthService, std::string>(std::move(auth));
    });
}

bool keyring_available(Keychain& keychain) {
    // The write alone decides the result; what the removal returns is discarded. The probe has its
    // own account name, so the user's token item is not touched.
    if (!keychain.write(probe_account, probe_password)) return false;
    (void)keychain.remove(probe_account);
    return true;
}

std::optional<std::filesystem::path> token_file_path(const AuthService& auth) {
    // An explicit path wins; without one the folder comes from the handle, or from
    // default_data_dir() while no handle is set.
    std::filesystem::path path = auth.token_path ? *auth.token_path
                                 : auth.app_handle ? auth.app_handle->data_dir() / token_file_name
                                                   : default_data_dir() / token_file_name;
    // A path that is not valid UTF-8 counts as no path, which makes loading from the file or
    // saving to it fail with an error.
    if (!ordavine::is_valid_utf8(path.native())) return std::nullopt;
    return path;
}

std::expected<std::optional<std::string>, std::string> load_token(const AuthService& auth) {
    if (auth.keyring_enabled) {
        auto stored = auth.keychain->read(token_account);
        if (stored && !stored->empty()) {
            if (auto newer = newer_token_file(auth)) {
                log::line(log::Stream::output, "[WARN] The token file is newer than the keyring's token, using the file");
                return newer;
            }
            debug("[DEBUG] Token loaded from system keyring");
            return std::move(*stored);
        }
        // A missing or empty item goes on to the file without a warning; only a real read error is
        // logged first.
        if (!stored && !stored.error().no_entry)
            log::line(log::Stream::output, "[WARN] Failed to read from keyring: " + stored.error().text + ", trying file");
    }
    auto path = token_file_path(auth);
    if (!path) return std::unexpected(std::string("Failed to get token path"));
    debug("[DEBUG] Looking for token at: " + path->string());
    auto stored = read_token_file(*path);
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (!*stored) {
        debug("[DEBUG] Token file not found");
        return std::nullopt;
    }
    debug("[DEBUG] Token loaded from file (decrypted), length: " + std::to_string((*stored)->size()));
    if ((*stored)->empty()) return std::nullopt;
    return std::move(*stored);
}

void initialize_auth_service(const AppHandlePtr& app) {
    // The lock is held to the end, so a sign-in or sign-out that takes it runs wholly before or
    // after this loading.
    auto auth = auth_service()->lock();
    auth->app_handle = app;
    debug("[DEBUG] Initializing auth service...");
    auth->keyring_enabled = keyring_available(*auth->keychain);
    debug(std::string("[DEBUG] Keyring available: ") + (auth->keyring_enabled ? "true" : "false"));
    auto loaded = load_token(*auth);
    if (!loaded) {
        // A load error is only logged, and start-up goes on with whatever token is in memory.
        debug("[DEBUG] Error loading token: " + loaded.error());
    } else if (!*loaded) {
        debug("[DEBUG] No stored token found");
    } else {
        debug("[DEBUG] Token found during initialization");
        // A sign-in or sign-out that finished first is never undone by a stale token.
        if (!auth->token) auth->token = std::move(**loaded);
    }
}

std::expected<void, std::string> save_token(AuthService& auth, const std::string& token) {
    // When the start-up probe failed, the keychain is not probed again and the token goes to the
    // file. Otherwise the fresh probe catches a keychain that has stopped answering since.
    if (auth.keyring_enabled && keyring_available(*auth.keychain)) {
        if (auto saved = auth.keychain->write(token_account, token); saved) {
            auth.token = token;
            debug("[DEBUG] Token saved to system keyring");
            // An older file would otherwise outlive this token and come back later.
            if (auto path = token_file_path(auth)) {
                if (auto removed = remove_token_file(*path); !removed)
                    log::line(log::Stream::output, "[WARN] Failed to remove old token file: " + removed.error());
            }
            return {};
        } else {
            log::line(log::Stream::output, "[WARN] Failed to save to keyring: " + saved.error().text +
                                         ", falling back to file");
        }
    }
    // Reached when the keychain is off, its probe failed or the write was refused. An older
    // keychain item is left where it is; load_token prefers a file with a token over it.
    auto path = token_file_path(auth);
    if (!path) return std::unexpected(std::string("Failed to get token path"));
    if (auto written = write_token_file(*path, token); !written) return written;
    auth.token = token;
    debug("[DEBUG] Token saved to file (encrypted): " + path->string());
    return {};
}

std::expected<void, std::string> delete_token(AuthService& auth) {
    // Tried even when the keychain was off at start-up: no token may outlive
    // sign-out. Its failures only matter when the keychain is in use.
    if (auto removed = auth.keychain->remove(token_account); removed) {
        debug("[DEBUG] Token deleted from keyring");
    } else if (!removed.error().no_entry && auth.keyring_enabled) {
        log::line(log::Stream::output, "[WARN] Failed to delete from keyring: " + removed.error().text);
    }
    if (auto path = token_file_path(auth)) {
        if (auto removed = remove_token_file(*path); !removed) return removed;
    }
    auth.token.reset();
    return {};
}

}  // namespace lexin::account
