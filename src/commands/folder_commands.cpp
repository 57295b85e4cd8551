#include "commands/folder_commands.hpp"

#include "files/folder_scan.hpp"

namespace lexin {

namespace {

json::Json refusal(const char* message) { return json::Json{{"error", true}, {"message", message}}; }

// The listing answer shared by both commands: the pictures, or the refusal
// for a folder without any; a folder that cannot be listed fails the call.
Reply folder_listing_answer(const std::string& folder) {
    auto paths = list_folder_entries(folder);
    if (!paths) return std::unexpected(paths.error());
    if (paths->empty()) return refusal("未找到图像文件或文件夹中不包含支持的图像文件。");
    return json::Json{{"folderPath", folder}, {"imageFiles", std::move(*paths)}};
}

}  // namespace

Reply open_folder_command(CommandContext& call) {
    auto folder = call.app.pick_folder("选择图片文件夹");
    if (!folder) return refusal("用户取消了选择文件夹");
    return folder_listing_answer(*folder);
}

Reply reload_folder_command(CommandContext& call) {
    auto args = call.args.read(Arg::Path{"folderPath"});
    if (!args) return std::unexpected(args.error());
    return folder_listing_answer(std::get<0>(*args));
}

}  // namespace lexin
