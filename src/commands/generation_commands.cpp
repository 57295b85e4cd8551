#include "commands/generation_commands.hpp"

#include "generation/save_result.hpp"

namespace lexin {

Reply save_single_image_command(CommandContext& call) {
    auto args = call.args.read(Arg::I32{"method"}, Arg::Text{"filePath"}, Arg::Value{"jsonData"});
    if (!args) return std::unexpected(args.error());
    const auto& [method, path, data] = *args;
    return save_single_image(call.app, method, path, data);
}

}  // namespace lexin
