/*
 * Plays back scripted dialog answers instead of opening panels. push_answer queues them, and each
 * dialog call takes the oldest through next_answer, then checks that its kind fits. One mutex
 * guards the queue and the recorded titles; nothing waits for an answer, so it must be queued
 * before the dialog call.
 */
#include "scripted_app_handle.hpp"

#include "settings/data_dir.hpp"
#include "settings/settings_store.hpp"

namespace lexin::testing {

std::optional<DialogAnswer> dialog_answer_from_json(const json::Json& dialog) {
    using Kind = DialogAnswer::Kind;
    if (!dialog.is_object()) return std::nullopt;
    // Keys are tried in a fixed order and one of the wrong type is passed over:
    // {"folder":5,"button":1} gives button 1.
    if (auto it = dialog.find("folder"); it != dialog.end() && it->is_string())
        return DialogAnswer{Kind::folder, it->get<std::string>(), 0};
    if (auto it = dialog.find("save"); it != dialog.end() && it->is_string())
        return DialogAnswer{Kind::save, it->get<std::string>(), 0};
    if (auto it = dialog.find("button"); it != dialog.end() && it->is_number_integer())
        return DialogAnswer{Kind::button, {}, it->get<int>()};
    if (dialog.contains("cancel")) return DialogAnswer{};
    return std::nullopt;
}

ScriptedAppHandle::ScriptedAppHandle(EventSink on_event) : on_event_(std::move(on_event)) {}

void ScriptedAppHandle::push_answer(DialogAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
}

std::vector<std::string> ScriptedAppHandle::asked_titles() const {
    std::lock_guard lock(mutex_);
    return asked_titles_;
}

std::optional<DialogAnswer> ScriptedAppHandle::next_answer(std::string title) {
    std::lock_guard lock(mutex_);
    // Recorded before the empty check, so unanswered dialogs are listed too.
    asked_titles_.push_back(std::move(title));
    if (answers_.empty()) return std::nullopt;
    DialogAnswer answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

void ScriptedAppHandle::emit(std::string_view event, const json::Json& payload) {
    // Runs without mutex_, so the sink may call push_answer without deadlock, but must guard its
    // own state.
    if (on_event_) on_event_(event, payload);
}

std::optional<std::string> ScriptedAppHandle::pick_folder(std::string_view title) {
    auto answer = next_answer(std::string(title));
    // The answer has already left the queue, so a wrong kind is used up: with save then folder
    // queued, the first call cancels and the second gets the folder.
    if (!answer || answer->kind != DialogAnswer::Kind::folder) return std::nullopt;
    return answer->path;
}

std::optional<std::string> ScriptedAppHandle::pick_save_path(const SavePanel& panel) {
    auto answer = next_answer(panel.title);
    if (!answer || answer->kind != DialogAnswer::Kind::save) return std::nullopt;
    return answer->path;
}

int ScriptedAppHandle::show_message(const MessageBox& box) {
    auto answer = next_answer(box.title);
    // 0 means no fitting answer as well as a scripted button 0.
    return answer && answer->kind == DialogAnswer::Kind::button ? answer->button : 0;
}

std::expected<void, std::string> ScriptedAppHandle::open_url(std::string_view) { return {}; }

std::filesystem::path ScriptedAppHandle::data_dir() const { return default_data_dir(); }

std::expected<std::shared_ptr<SettingsStore>, std::string> ScriptedAppHandle::open_store(std::string_view file_name) {
    return open_store_in(data_dir(), file_name);
}

}  // namespace lexin::testing
