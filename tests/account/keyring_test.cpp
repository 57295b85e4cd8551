// Runs under tests/account/with-keyring: a real Secret Service with an
// unlocked login keyring in a private session (or, with --no-bus, none).
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "account/auth_service.hpp"
#include "account_fixtures.hpp"

namespace lexin::account {
namespace {

bool bus_expected() { return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr; }
bool keyring_hung() { return std::getenv("LEXIN_TEST_KEYRING_HUNG") != nullptr; }

template <class Value>
std::optional<KeychainError> failure(const std::expected<Value, KeychainError>& outcome) {
    if (outcome) return std::nullopt;
    return outcome.error();
}

TEST(SystemKeychain, StoresReadsAndDeletesTheTokenItem) {
    if (!bus_expected()) GTEST_SKIP() << "no session bus in this run";
    if (keyring_hung()) GTEST_SKIP() << "the keyring never answers in this run";
    Keychain& keychain = *system_keychain();
    EXPECT_TRUE(keyring_available(keychain));
    ASSERT_TRUE(keychain.write(token_account, "CANARY-\xe4\xbe\x8b-1"));
    ASSERT_TRUE(keychain.write(token_account, "CANARY-2")) << "a second write replaces the password";
    EXPECT_EQ(keychain.read(token_account).value_or(""), "CANARY-2");
    EXPECT_TRUE(keychain.remove(token_account));
    auto gone = keychain.read(token_account);
    ASSERT_FALSE(gone);
    EXPECT_TRUE(gone.error().no_entry);
    auto again = keychain.remove(token_account);
    ASSERT_FALSE(again);
    EXPECT_TRUE(again.error().no_entry);
    EXPECT_FALSE(keychain.read(probe_account)) << "the probe leaves no item";
}

TEST(SystemKeychain, WithoutASessionBusEveryOperationFailsAtOnce) {
    if (bus_expected()) GTEST_SKIP() << "a session bus is there in this run";
    Keychain& keychain = *system_keychain();
    EXPECT_FALSE(keyring_available(keychain));
    auto read = keychain.read(token_account);
    ASSERT_FALSE(read);
    EXPECT_FALSE(read.error().no_entry);
    EXPECT_EQ(read.error().text, "no session bus to reach the Secret Service");
}

// A Secret Service that is there but never answers costs each operation its
// time limit, not the bus's 25 s on each of its calls, and says why it failed.
TEST(SystemKeychain, AServiceThatNeverAnswersIsGivenUpWithinTheTimeLimit) {
    if (!keyring_hung()) GTEST_SKIP() << "the keyring answers in this run, if there is one";
    Keychain& keychain = *system_keychain();
    for (const auto& error : {failure(keychain.read(token_account)), failure(keychain.write(token_account, "CANARY")),
                              failure(keychain.remove(token_account))}) {
        ASSERT_TRUE(error);
        EXPECT_FALSE(error->no_entry);
        EXPECT_EQ(error->text, "the Secret Service did not answer within 5 s");
    }
    EXPECT_FALSE(keyring_available(keychain));
}

}  // namespace
}  // namespace lexin::account
