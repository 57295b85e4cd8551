#include "commands/file_commands.hpp"

#include "services/temp_files.hpp"

namespace lexin {

Reply delete_temp_file_command(CommandContext& call) {
    auto args = call.args.read(Arg::I32{"singleOrAll"}, Arg::Text{"filePath"});
    if (!args) return std::unexpected(args.error());
    const auto& [single_or_all, file_path] = *args;
    auto outcome = single_or_all == 0 ? delete_temp_file_of(file_path) : delete_temp_files_in(file_path);
    if (!outcome) return std::unexpected(outcome.error());
    return json::Json{{"message", outcome->message}, {"success", outcome->success}};
}

}  // namespace lexin
