#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include <libsecret/secret.h>

#include "account/keychain.hpp"
#include "settings/data_dir.hpp"

namespace lexin::account {

namespace {

const SecretSchema token_schema = {
    app_identifier,
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Whether a session bus is there to ask. Without this check the bus library
// would try to launch one of its own, leaving daemons behind.
bool session_bus_present() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    return runtime_dir && *runtime_dir &&
           std::filesystem::is_socket(std::filesystem::path(runtime_dir) / "bus", error);
}

// How long one keychain operation may take. A Secret Service that is there
// but does not answer would otherwise keep the caller, and the token store's
// lock with it, for the bus's own time-out of 25 s on each of several calls.
constexpr auto operation_limit = std::chrono::seconds(5);
constexpr const char* operation_too_slow = "the Secret Service did not answer within 5 s";

// Cancels the calls of one operation once its time is up.
class OperationDeadline {
public:
    OperationDeadline() : cancellable_(g_cancellable_new()), watcher_([this] { watch(); }) {}
    ~OperationDeadline() {
        {
            std::lock_guard hold(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        watcher_.join();
        g_object_unref(cancellable_);
    }
    OperationDeadline(const OperationDeadline&) = delete;
    OperationDeadline& operator=(const OperationDeadline&) = delete;

    GCancellable* cancellable() const { return cancellable_; }

    // The operation's error; a call cut off by the deadline says so.
    KeychainError error(GError* error) const {
        KeychainError fault{false, g_cancellable_is_cancelled(cancellable_) ? operation_too_slow
                                   : error                                  ? error->message
                                                                            : "unknown keychain error"};
        if (error) g_error_free(error);
        return fault;
    }

private:
    void watch() {
        std::unique_lock hold(mutex_);
        if (!ended_.wait_for(hold, operation_limit, [this] { return done_; })) g_cancellable_cancel(cancellable_);
    }

    GCancellable* const cancellable_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread watcher_;  // last: starts once everything above exists
};

// The keychain is used only through a default collection that exists and is
// unlocked: asking for anything else would open a password prompt that
// nobody may be there to answer, with the token store's lock held meanwhile.
std::expected<void, KeychainError> usable(const OperationDeadline& deadline) {
    if (!session_bus_present()) return std::unexpected(KeychainError{false, "no session bus to reach the Secret Service"});
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, deadline.cancellable(), &error);
    if (!service) return std::unexpected(deadline.error(error));
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.cancellable(), &error);
    g_object_unref(service);
    if (error) return std::unexpected(deadline.error(error));
    if (!collection) return std::unexpected(KeychainError{false, "the Secret Service has no default keyring"});
    const bool locked = secret_collection_get_locked(collection);
    g_object_unref(collection);
    if (locked) return std::unexpected(KeychainError{false, "the default keyring is locked"});
    return {};
}

class SecretServiceKeychain final : public Keychain {
public:
    std::expected<std::string, KeychainError> read(std::string_view account) override {
        const OperationDeadline deadline;
        if (auto ready = usable(deadline); !ready) return std::unexpected(ready.error());
        const std::string name(account);
        GError* error = nullptr;
        gchar* password = secret_password_lookup_sync(&token_schema, deadline.cancellable(), &error, "service",
                                                      app_identifier, "account", name.c_str(), nullptr);
        if (error) return std::unexpected(deadline.error(error));
        if (!password) return std::unexpected(KeychainError{true, "no matching entry found in secure storage"});
        std::string value(password);
        secret_password_free(password);  // wipes the copy the library held
        return value;
    }

    std::expected<void, KeychainError> write(std::string_view account, std::string_view password) override {
        const OperationDeadline deadline;
        if (auto ready = usable(deadline); !ready) return std::unexpected(ready.error());
        const std::string name(account);
        const std::string secret(password);
        const std::string label = std::string(app_identifier) + " " + name;
        GError* error = nullptr;
        secret_password_store_sync(&token_schema, SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                   deadline.cancellable(), &error, "service", app_identifier, "account", name.c_str(),
                                   nullptr);
        if (error) return std::unexpected(deadline.error(error));
        return {};
    }

    std::expected<void, KeychainError> remove(std::string_view account) override {
        const OperationDeadline deadline;
        if (auto ready = usable(deadline); !ready) return std::unexpected(ready.error());
        const std::string name(account);
        GError* error = nullptr;
        const gboolean removed = secret_password_clear_sync(&token_schema, deadline.cancellable(), &error, "service",
                                                            app_identifier, "account", name.c_str(), nullptr);
        if (error) return std::unexpected(deadline.error(error));
        if (!removed) return std::unexpected(KeychainError{true, "no matching entry found in secure storage"});
        return {};
    }
};

}  // namespace

std::shared_ptr<Keychain> system_keychain() {
    static const auto keychain = std::make_shared<SecretServiceKeychain>();
    return keychain;
}

}  // namespace lexin::account
