#pragma once

#include "commands/command.hpp"

namespace lexin {

// The finished rows of one method group, as export objects for the page.
Reply get_filedata_to_export_command(CommandContext& call);

// Writes the page's rows as CSV to a file the user chooses.
Reply save_csv_command(CommandContext& call);

// Writes the page's rows as an XLSX workbook to a file the user chooses.
Reply export_to_xlsx_command(CommandContext& call);

}  // namespace lexin
