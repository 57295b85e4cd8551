/*
 * Backs the account tests with a keychain held in memory and settings stores in a folder the test
 * picks. The keychain's operations check `available` before they touch `items`, the map that tests
 * fill and read directly, so switching the flag off hides the entries without losing them.
 */
#include "account_fixtures.hpp"

#include "account/token_file.hpp"
#include "settings/settings_store.hpp"

namespace lexin::account::testing {

std::expected<std::shared_ptr<SettingsStore>, std::string> FolderAppHandle::open_store(std::string_view file_name) {
    return open_store_in(folder_, file_name);
}

std::optional<std::string> stored_token(const std::filesystem::path& path) {
    // A read error marks the test as failed but lets it run on, with the same empty result as when
    // no token is stored.
    auto stored = read_token_file(path);
    EXPECT_TRUE(stored) << (stored ? "" : stored.error());
    return stored ? *stored : std::nullopt;
}

namespace {
const KeychainError unreachable{false, "The name org.freedesktop.secrets was not provided"};
}

std::expected<std::string, KeychainError> FakeKeychain::read(std::string_view account) {
    if (!available) return std::unexpected(unreachable);
    auto it = items.find(std::string(account));
    if (it == items.end()) return std::unexpected(KeychainError{true, "no entry"});
    return it->second;
}

std::expected<void, KeychainError> FakeKeychain::write(std::string_view account, std::string_view password) {
    if (!available) return std::unexpected(unreachable);
    items[std::string(account)] = password;
    return {};
}

std::expected<void, KeychainError> FakeKeychain::remove(std::string_view account) {
    // Counted before the availability check, so attempts that fail are included.
    ++removals;
    if (!available) return std::unexpected(unreachable);
    if (items.erase(std::string(account)) == 0) return std::unexpected(KeychainError{true, "no entry"});
    return {};
}

}  // namespace lexin::account::testing
