#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "app_handle/app_handle.hpp"

namespace lexin::testing {

// A dialog answer given ahead of the command that opens the panel.
struct DialogAnswer {
    enum class Kind { folder, save, cancel, button } kind = Kind::cancel;
    std::string path;  // folder or save path
    int button = 0;    // message box answer
};

// Reads a dialog answer as the test tools take it: {"folder":"/p"},
// {"save":"/p"}, {"button":1} or {"cancel":true}; nothing for anything else.
std::optional<DialogAnswer> dialog_answer_from_json(const json::Json& dialog);

// The application handle of tests and the command runner: dialogs answer
// from a queue of scripted answers (an empty queue cancels), events go to a
// callback, the data folder comes from XDG_DATA_HOME.
class ScriptedAppHandle : public AppHandle {
public:
    using EventSink = std::function<void(std::string_view event, const json::Json& payload)>;

    explicit ScriptedAppHandle(EventSink on_event = {});

    void push_answer(DialogAnswer answer);
    // The titles and panels the program asked for, in order, for tests to check.
    std::vector<std::string> asked_titles() const;

    void emit(std::string_view event, const json::Json& payload) override;
    std::optional<std::string> pick_folder(std::string_view title) override;
    std::optional<std::string> pick_save_path(const SavePanel& panel) override;
    int show_message(const MessageBox& box) override;
    std::expected<void, std::string> open_url(std::string_view url) override;
    std::filesystem::path data_dir() const override;
    std::expected<std::shared_ptr<SettingsStore>, std::string> open_store(std::string_view file_name) override;

private:
    std::optional<DialogAnswer> next_answer(std::string title);

    EventSink on_event_;
    mutable std::mutex mutex_;
    std::deque<DialogAnswer> answers_;
    std::vector<std::string> asked_titles_;
};

}  // namespace lexin::testing
