/*
 * Replies with the constant application version as a JSON string.
 */
#include "commands/app_version.hpp"

namespace lexin {

Reply get_app_version_command(CommandContext&) { return json::Json(app_version); }

}  // namespace lexin
