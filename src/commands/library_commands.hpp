#pragma once

#include "commands/command.hpp"

namespace lexin {

// The commands on the library's `files` table: emptying it, one-row lookups,
// the paged list with its counts, and the selection ticks. Each takes the
// database lock for its one database operation and releases it before it
// builds its answer.
Reply drop_table_command(CommandContext& call);
Reply get_single_file_by_path_command(CommandContext& call);
Reply get_data_to_edit_command(CommandContext& call);
Reply load_from_sqlite_command(CommandContext& call);
Reply get_count_by_page_command(CommandContext& call);
Reply get_files_number_by_conditions_command(CommandContext& call);
Reply get_selected_files_number_command(CommandContext& call);
Reply select_single_update_command(CommandContext& call);
Reply select_all_update_command(CommandContext& call);
Reply get_selected_file_paths_command(CommandContext& call);

}  // namespace lexin
