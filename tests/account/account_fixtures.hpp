#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "account/keychain.hpp"
#include "app_handle/app_handle.hpp"

namespace lexin::account::testing {

// An application handle whose data folder and settings stores are in one folder.
class FolderAppHandle : public AppHandle {
public:
    explicit FolderAppHandle(std::filesystem::path folder) : folder_(std::move(folder)) {}
    void emit(std::string_view, const json::Json&) override {}
    std::optional<std::string> pick_folder(std::string_view) override { return std::nullopt; }
    std::optional<std::string> pick_save_path(const SavePanel&) override { return std::nullopt; }
    int show_message(const MessageBox&) override { return 0; }
    std::expected<void, std::string> open_url(std::string_view) override { return {}; }
    std::filesystem::path data_dir() const override { return folder_; }
    std::expected<std::shared_ptr<SettingsStore>, std::string> open_store(std::string_view file_name) override;

private:
    std::filesystem::path folder_;
};

// A keychain in memory: `available` false makes every operation fail as a
// keychain without a service does.
class FakeKeychain : public Keychain {
public:
    bool available = true;
    std::map<std::string, std::string> items;
    int removals = 0;

    std::expected<std::string, KeychainError> read(std::string_view account) override;
    std::expected<void, KeychainError> write(std::string_view account, std::string_view password) override;
    std::expected<void, KeychainError> remove(std::string_view account) override;
};

// What the token file at `path` holds; a read error fails the test.
std::optional<std::string> stored_token(const std::filesystem::path& path);

// Everything written to standard output and standard error while `body` runs.
template <class Body>
std::string captured_output(Body&& body);

}  // namespace lexin::account::testing

#include <gtest/gtest.h>

template <class Body>
std::string lexin::account::testing::captured_output(Body&& body) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    body();
    std::string out = ::testing::internal::GetCapturedStdout();
    return out + ::testing::internal::GetCapturedStderr();
}
