/*
 * Exercises where the sign-in token is kept: in the keychain when it works, otherwise in a token
 * file. Start-up tests run against the process-wide service, which the fixture resets, while save
 * and delete tests use a service object of their own. Both share the fixture's fake keychain and
 * temporary folder, so a test can prepare or inspect either store directly. Failures are forced by
 * switching the keychain off or by putting a directory where the token file belongs.
 */
#include <gtest/gtest.h>

#include "account/auth_service.hpp"
#include "account/token_file.hpp"
#include "account_fixtures.hpp"
#include "temp_folder.hpp"

namespace lexin::account {
namespace {

namespace fs = std::filesystem;
using testing::captured_output;
using testing::FakeKeychain;
using testing::stored_token;

// Holds the pieces that the process-wide service and the local ones have in common. Tests change
// `keychain` after handing it over and the service sees it, because both hold the same object.
class AuthServiceTest : public fixtures::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        keychain = std::make_shared<FakeKeychain>();
        app = std::make_shared<testing::FolderAppHandle>(dir_);
        // Resetting the process-wide service drops the token and settings an earlier test left,
        // and the fake must be put in after the reset because the reset clears it too. The lock
        // ends with SetUp, before a test calls code that takes it again.
        auto auth = auth_service()->lock();
        *auth = AuthService{};
        auth->keychain = keychain;
    }
    // A service apart from the process-wide one, starting without a token. The flag is set here
    // directly instead of being found out at start-up, so it can disagree with the keychain's real
    // state.
    AuthService local(bool keyring_enabled = true) {
        return AuthService{app, std::nullopt, std::nullopt, keyring_enabled, keychain};
    }
    fs::path token_path() const { return dir_ / "token.enc"; }

    std::shared_ptr<FakeKeychain> keychain;
    AppHandlePtr app;
};

// A null `item` or `file` means that nothing is stored there, while "" means that something empty
// is, and the two lead to different log lines.
struct StartCase {
    const char* name;
    bool available;
    const char* item;  // keychain item, or none
    const char* file;  // token file content, or none
    std::optional<std::string> token;
    std::string lines;  // with the token file's path as @
};

TEST_F(AuthServiceTest, StartUpLoadsFromTheKeychainElseTheFile) {
    const StartCase cases[] = {
        // A keychain save removes the file: one beside the item came from a
        // later sign-in made while the keychain was out of reach.
        {"item and file: the newer file wins", true, "kc-token", "file-token", "file-token",
         "[DEBUG] Initializing auth service...\n[DEBUG] Keyring available: true\n"
         "[WARN] The token file is newer than the keyring's token, using the file\n"
         "[DEBUG] Token found during initialization\n"},
        {"item and an empty file: the item", true, "kc-token", "", "kc-token",
         "[DEBUG] Initializing auth service...\n[DEBUG] Keyring available: true\n"
         "[DEBUG] Token loaded from system keyring\n[DEBUG] Token found during initialization\n"},
        {"no item, a file", true, nullptr, "file-token", "file-token",
         "[DEBUG] Initializing auth service...\n[DEBUG] Keyring available: true\n"
         "[DEBUG] Looking for token at: @\n[DEBUG] Token loaded from file (decrypted), length: 10\n"
         "[DEBUG] Token found during initialization\n"},
        {"no item, no file", true, nullptr, nullptr, std::nullopt,
         "[DEBUG] Initializing auth service...\n[DEBUG] Keyring available: true\n"
         "[DEBUG] Looking for token at: @\n[DEBUG] Token file not found\n[DEBUG] No stored token found\n"},
        {"keychain unavailable, a file", false, "kc-token", "file-token", "file-token",
         "[DEBUG] Initializing auth service...\n[DEBUG] Keyring available: false\n"
         "[DEBUG] Looking for token at: @\n[DEBUG] Token loaded from file (decrypted), length: 10\n"
         "[DEBUG] Token found during initialization\n"},
        {"keychain unavailable, no file", false, nullptr, nullptr, std::nullopt,
         "[DEBUG] Initializing auth service...\n[DEBUG] Keyring available: false\n"
         "[DEBUG] Looking for token at: @\n[DEBUG] Token file not found\n[DEBUG] No stored token found\n"},
        {"an empty item and an empty file count as none", true, "", "", std::nullopt,
         "[DEBUG] Initializing auth service...\n[DEBUG] Keyring available: true\n"
         "[DEBUG] Looking for token at: @\n[DEBUG] Token loaded from file (decrypted), length: 0\n"
         "[DEBUG] No stored token found\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one test, so each needs its own reset; otherwise the token loaded by one
        // case would still be set in the next and start-up would keep it.
        SetUp();
        keychain->available = c.available;
        // Tests the pointer, not the text, so an empty item is really stored.
        if (c.item) keychain->items[token_account] = c.item;
        if (c.file) {
            // Written through the production writer, so the file has the form that start-up
            // expects. "file-token" then reads back with the length 10 that the log lines name.
            ASSERT_TRUE(write_token_file(token_path(), c.file));
        }
        const std::string out = captured_output([&] { initialize_auth_service(app); });
        std::string lines = c.lines;
        // Replaces one @ at most, which is enough because each expected text holds no more than
        // one. The real path is known only while the test runs.
        if (auto at = lines.find('@'); at != std::string::npos) lines.replace(at, 1, token_path().string());
        EXPECT_EQ(out, lines);
        auto auth = auth_service()->lock();
        EXPECT_EQ(auth->token, c.token);
        // Start-up must work out the flag from the keychain itself: the fixture's reset does not
        // set it, so the value seen here comes from initialization.
        EXPECT_EQ(auth->keyring_enabled, c.available);
        EXPECT_EQ(auth->app_handle, app);
        EXPECT_FALSE(keychain->items.contains(probe_account)) << "the probe item is gone again";
        TearDown();
    }
}

TEST_F(AuthServiceTest, AnUnreadableFileIsReportedAndStartUpGoesOn) {
    // A directory in the file's place makes the read fail with an error other than a missing file,
    // which would count as having no token.
    fs::create_directory(token_path());
    const std::string out = captured_output([&] { initialize_auth_service(app); });
    EXPECT_NE(out.find("[DEBUG] Error loading token: Failed to read token: Is a directory (os error 21)\n"),
              std::string::npos) << out;
    EXPECT_FALSE(auth_service()->lock()->token);
}

TEST_F(AuthServiceTest, StartUpNeverReplacesATokenSetMeanwhile) {
    keychain->items[token_account] = "stale";
    // Stands for a sign-in that finished before start-up got to loading. The stored token is then
    // the older one and must not win.
    auth_service()->lock()->token = "fresh";
    captured_output([&] { initialize_auth_service(app); });
    EXPECT_EQ(auth_service()->lock()->token, "fresh");
}

TEST_F(AuthServiceTest, SaveUsesTheKeychainAndRemovesAnOlderFile) {
    // The older file has to go after a keychain save, since start-up prefers a file over the item
    // and would bring "older" back.
    ASSERT_TRUE(write_token_file(token_path(), "older"));
    AuthService auth = local();
    // An ASSERT inside the lambda leaves only the lambda, so the capture is still closed and the
    // checks below still run.
    const std::string out = captured_output([&] { ASSERT_TRUE(save_token(auth, "CANARY-new")); });
    EXPECT_EQ(out, "[DEBUG] Token saved to system keyring\n");
    EXPECT_EQ(keychain->items[token_account], "CANARY-new");
    EXPECT_EQ(auth.token, "CANARY-new");
    EXPECT_FALSE(fs::exists(token_path()));
}

TEST_F(AuthServiceTest, SaveFallsBackToTheFileWhenTheKeychainFails) {
    // With the flag true the keychain is tried and fails; with it false the save is expected to
    // end in the file just the same, with the same single log line.
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        keychain->available = false;
        AuthService auth = local(enabled);
        const std::string out = captured_output([&] { ASSERT_TRUE(save_token(auth, "CANARY-file")); });
        EXPECT_EQ(out, "[DEBUG] Token saved to file (encrypted): " + token_path().string() + "\n");
        EXPECT_EQ(stored_token(token_path()), std::optional<std::string>("CANARY-file"));
        EXPECT_EQ(auth.token, "CANARY-file");
    }
}

TEST_F(AuthServiceTest, AFailedSaveKeepsTheCurrentToken) {
    // Both stores must fail for the save to fail: the keychain is off and the directory blocks the
    // file.
    keychain->available = false;
    fs::create_directory(token_path());
    AuthService auth = local();
    auth.token = "current";
    auto saved = save_token(auth, "next");
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("Failed to write token: ")) << saved.error();
    // The token in memory changes only once a store has taken the new one, so memory never runs
    // ahead of what a restart would load.
    EXPECT_EQ(auth.token, "current");
}

TEST_F(AuthServiceTest, DeleteAlwaysTriesTheKeychainAndTheFile) {
    // The flag does not matter for deletion: a token saved while the keychain was in use would
    // otherwise outlive a sign-out made with the flag off.
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        keychain->items[token_account] = "kc";
        ASSERT_TRUE(write_token_file(token_path(), "file"));
        AuthService auth = local(enabled);
        auth.token = "kc";
        const std::string out = captured_output([&] { ASSERT_TRUE(delete_token(auth)); });
        EXPECT_EQ(out, "[DEBUG] Token deleted from keyring\n");
        EXPECT_TRUE(keychain->items.empty());
        EXPECT_FALSE(fs::exists(token_path()));
        EXPECT_FALSE(auth.token);
        // On the second call the fake answers "no entry" and the file is gone; neither counts as
        // an error or is logged.
        EXPECT_EQ(captured_output([&] { ASSERT_TRUE(delete_token(auth)); }), "") << "twice is fine and quiet";
    }
}

TEST_F(AuthServiceTest, DeleteFailsWhenTheFileStays) {
    // The directory cannot be removed as a token file, so the deletion reports the system's error
    // and the token stays set, in step with what is still on disk.
    fs::create_directory(token_path());
    AuthService auth = local();
    auth.token = "kept";
    auto deleted = delete_token(auth);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error(), "Is a directory (os error 21)");
    EXPECT_EQ(auth.token, "kept");
}

}  // namespace
}  // namespace lexin::account
