/*
 * Links each command name the page sends to the function that runs it. The dispatcher looks a call
 * up here and starts the body it finds; a name without a row is not run. A new command needs a
 * body with the CommandBody signature, declared in an included header, and one row. The names are
 * the page's side of the contract, so renaming one breaks calls that still use the old name.
 */
#include "commands/command_table.hpp"

#include "commands/account_commands.hpp"
#include "commands/app_version.hpp"
#include "commands/export_commands.hpp"
#include "commands/file_commands.hpp"
#include "commands/folder_commands.hpp"
#include "commands/generation_commands.hpp"
#include "commands/library_commands.hpp"
#include "commands/metadata_commands.hpp"

namespace lexin {

// The map is built once, on the first call, and is const afterwards, so threads can look names up
// without a lock.
const std::map<std::string_view, CommandBody>& command_table() {
    // The keys are views of string literals, which last as long as the program; a view of a
    // temporary string would dangle. A repeated name would still compile, but only one of its rows
    // would be kept.
    static const std::map<std::string_view, CommandBody> table{
        {"login", &login_command},
        {"logout", &logout_command},
        {"get_user", &get_user_command},
        {"check_login", &check_login_command},
        {"get_balance", &get_balance_command},
        {"authenticate", &authenticate_command},
        {"check_overdue", &check_overdue_command},
        {"client_version", &client_version_command},
        {"get_app_version", &get_app_version_command},
        {"get_normal_keywords", &get_normal_keywords_command},
        {"get_normal_enhanced_keywords", &get_normal_enhanced_keywords_command},
        {"get_getty_keywords", &get_getty_keywords_command},
        {"get_getty_enhanced_keywords", &get_getty_enhanced_keywords_command},
        {"get_prompt_keywords", &get_prompt_keywords_command},
        {"batch_process_keywords", &batch_process_keywords_command},
        {"translation", &translation_command},
        {"save_single_image", &save_single_image_command},
        {"remove_metadata", &remove_metadata_command},
        {"get_iptc", &get_iptc_command},
        {"open_folder", &open_folder_command},
        {"reload_folder", &reload_folder_command},
        {"delete_temp_file", &delete_temp_file_command},
        {"rename_sha", &rename_sha_command},
        {"drop_table", &drop_table_command},
        {"load_from_sqlite", &load_from_sqlite_command},
        {"get_count_by_page", &get_count_by_page_command},
        {"get_files_number_by_conditions", &get_files_number_by_conditions_command},
        {"get_selected_files_number", &get_selected_files_number_command},
        {"get_selected_file_paths", &get_selected_file_paths_command},
        {"select_all_update", &select_all_update_command},
        {"select_single_update", &select_single_update_command},
        {"get_single_file_by_path", &get_single_file_by_path_command},
        {"get_data_to_edit", &get_data_to_edit_command},
        {"get_filedata_to_export", &get_filedata_to_export_command},
        {"save_csv", &save_csv_command},
        {"export_to_xlsx", &export_to_xlsx_command},
    };
    return table;
}

}  // namespace lexin
