#pragma once

#include "commands/command.hpp"

namespace lexin {

// The five single-picture generation modes: the picture through the
// generation service, saved into the picture and its row, then charged.
Reply get_normal_keywords_command(CommandContext& call);
Reply get_getty_keywords_command(CommandContext& call);
Reply get_prompt_keywords_command(CommandContext& call);
Reply get_normal_enhanced_keywords_command(CommandContext& call);
Reply get_getty_enhanced_keywords_command(CommandContext& call);

// save_single_image: saves a result (an edited one, from the edit dialog)
// into the picture and its row.
Reply save_single_image_command(CommandContext& call);

// batch_process_keywords: many pictures in one mode, with progress events.
Reply batch_process_keywords_command(CommandContext& call);

// translation: switches the finished normal-mode results to "cn" or "en".
Reply translation_command(CommandContext& call);

}  // namespace lexin
