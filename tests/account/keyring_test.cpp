// Runs under tests/account/with-keyring: a real Secret Service with an
// unlocked login keyring in a private session (or, with --no-bus, none).
#include <cstdlib>

#include <gtest/gtest.h>

#include "account/auth_service.hpp"
#include "account_fixtures.hpp"

namespace lexin::account {
namespace {

bool bus_expected() { return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr; }

TEST(SystemKeychain, StoresReadsAndDeletesTheTokenItem) {
    if (!bus_expected()) GTEST_SKIP() << "no session bus in this run";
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

}  // namespace
}  // namespace lexin::account
