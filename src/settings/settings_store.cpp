#include "settings/settings_store.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "json/typed_values.hpp"
#include "runtime/log.hpp"
#include "runtime/read_file.hpp"
#include "settings/data_dir.hpp"

namespace lexin {

namespace {

using Clock = std::chrono::steady_clock;

// Far more than a store of this program ever holds.
constexpr std::size_t max_store_file_size = 1 << 20;

// What a file that is there but cannot be used is opened as: an empty store,
// said in a warning, which tells whether the next save replaces the file (it
// replaces anything but a folder, a link itself rather than what it names).
json::Json unusable_store_file(const std::filesystem::path& path, const std::string& reason) {
    std::error_code error;
    const bool replaced = !std::filesystem::is_directory(std::filesystem::symlink_status(path, error));
    log::warn("Settings store " + path.string() + " cannot be read (" + reason + "); it opens empty" +
              (replaced ? ", and its next save replaces it" : ""));
    return json::Json::object();
}

json::Json read_store_file(const std::filesystem::path& path) {
    // Anything but a regular file of a sane size reads as nothing, as a corrupt file does.
    auto text = read_file(path, max_store_file_size);
    if (!text) {
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return json::Json::object();
        return unusable_store_file(path, text.error().text);
    }
    auto parsed = json::read_json_text(*text);
    if (!parsed) return unusable_store_file(path, parsed.error().text());
    if (!parsed->is_object()) return unusable_store_file(path, "not a JSON object");
    return std::move(*parsed);
}

class JsonFileStore final : public SettingsStore {
public:
    explicit JsonFileStore(std::filesystem::path path)
        : path_(std::move(path)), values_(read_store_file(path_)), saver_([this] { run_saver(); }) {}

    ~JsonFileStore() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        saver_.join();
        flush();
    }

    std::optional<json::Json> get(const std::string& key) const override {
        std::lock_guard lock(mutex_);
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return *it;
    }

    void set(const std::string& key, json::Json value) override {
        std::lock_guard lock(mutex_);
        values_[key] = std::move(value);
        schedule_save();
    }

    void clear() override {
        std::lock_guard lock(mutex_);
        values_ = json::Json::object();
        schedule_save();
    }

    std::expected<void, std::string> save() override {
        // One writer at a time, each with the newest content at its start, so
        // the file never ends up older than the last save.
        std::lock_guard writing(write_mutex_);
        std::string text;
        {
            std::lock_guard lock(mutex_);
            save_due_.reset();
            text = json::to_text(values_);
        }
        std::error_code error;
        std::filesystem::create_directories(path_.parent_path(), error);
        if (error) return std::unexpected("cannot create " + path_.parent_path().string() + ": " + error.message());
        return replace_data_file(path_, text, "Settings store");
    }

    // Writes the file when a change is still waiting for its auto-save.
    void flush() {
        bool pending;
        {
            std::lock_guard lock(mutex_);
            pending = save_due_.has_value();
        }
        if (pending) report(save());
    }

private:
    void schedule_save() {  // mutex_ held
        save_due_ = Clock::now() + settings_auto_save_delay;
        wake_.notify_all();
    }

    void report(const std::expected<void, std::string>& saved) const {
        if (!saved) log::warn("Failed to save settings store " + path_.string() + ": " + saved.error());
    }

    void run_saver() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (!save_due_) {
                wake_.wait(lock);
            } else if (Clock::now() < *save_due_) {
                wake_.wait_until(lock, *save_due_);
            } else {
                lock.unlock();
                flush();
                lock.lock();
            }
        }
    }

    const std::filesystem::path path_;
    mutable std::mutex mutex_;
    std::mutex write_mutex_;
    std::condition_variable wake_;
    json::Json values_;
    std::optional<Clock::time_point> save_due_;  // when the auto-save is to run
    bool stopping_ = false;
    std::thread saver_;  // last: starts once everything above exists
};

struct StoreRegistry {
    std::mutex mutex;
    std::map<std::filesystem::path, std::shared_ptr<JsonFileStore>> stores;
};

StoreRegistry& registry() {
    static StoreRegistry stores;
    return stores;
}

}  // namespace

std::expected<std::shared_ptr<SettingsStore>, std::string> open_settings_store(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path key = std::filesystem::absolute(path, error).lexically_normal();
    if (error) return std::unexpected("cannot resolve store path " + path.string() + ": " + error.message());
    StoreRegistry& all = registry();
    std::lock_guard lock(all.mutex);
    auto& store = all.stores[key];
    if (!store) store = std::make_shared<JsonFileStore>(key);
    return store;
}

std::expected<std::shared_ptr<SettingsStore>, std::string> open_store_in(const std::filesystem::path& folder,
                                                                         std::string_view file_name) {
    if (file_name.empty() || file_name == "." || file_name == ".." || file_name.find('/') != std::string_view::npos ||
        file_name.find('\0') != std::string_view::npos)
        return std::unexpected("invalid store file name: " + std::string(file_name));
    return open_settings_store(folder / file_name);
}

void flush_settings_stores() {
    StoreRegistry& all = registry();
    std::lock_guard lock(all.mutex);
    for (auto& [path, store] : all.stores) store->flush();
}

}  // namespace lexin
