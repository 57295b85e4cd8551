#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace lexin::account {

struct KeychainError {
    bool no_entry = false;  // the item does not exist (reading or deleting)
    std::string text;
};

// The system keychain's password items of this application (service
// "com.brelvanto.lexinharbour"), by account name.
class Keychain {
public:
    virtual ~Keychain() = default;
    virtual std::expected<std::string, KeychainError> read(std::string_view account) = 0;
    // Adds the item or replaces its password.
    virtual std::expected<void, KeychainError> write(std::string_view account, std::string_view password) = 0;
    virtual std::expected<void, KeychainError> remove(std::string_view account) = 0;
};

// The Secret Service on the session bus (libsecret). Without a session bus
// every operation fails at once instead of trying to start one.
std::shared_ptr<Keychain> system_keychain();

}  // namespace lexin::account
