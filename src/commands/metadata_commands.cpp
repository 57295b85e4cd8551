/*
 * Passes the page's import and reset calls on to the metadata functions once their arguments have
 * been read.
 */
#include "commands/metadata_commands.hpp"

#include "metadata/folder_import.hpp"
#include "metadata/ordavine_bridge.hpp"
#include "metadata/remove_metadata.hpp"

namespace lexin {

Reply get_iptc_command(CommandContext& call) {
    auto args = call.args.read(Arg::Paths{"filePaths"});
    if (!args) return std::unexpected(args.error());
    // The reader is handed in as a function, so import_folder is not tied to one way of reading a
    // picture.
    return import_folder(call.app, std::get<0>(*args), read_metadata_from_file);
}

Reply remove_metadata_command(CommandContext& call) {
    auto args = call.args.read(Arg::Path{"filePath"}, Arg::Text{"json"});
    if (!args) return std::unexpected(args.error());
    return remove_metadata(std::get<0>(*args));
}

}  // namespace lexin
