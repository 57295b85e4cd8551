#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "app_handle/app_handle.hpp"
#include "json/json_text.hpp"

namespace lexin {

// Generates and saves results for a list of pictures in one mode: the
// account gates once (answered without any event), then every picture on a
// worker of the batch's own pool of at most 100, so at most 100 pictures are
// at work at once. Each finished picture emits "processing-progress", the
// end "processing-complete". Answers one entry per path, in list order: the
// saved answer with "writefile" "success" and "isdone" 1, or the picture's
// failure. A saved picture is charged; a failed one never is.
std::expected<json::Json, std::string> batch_process_keywords(AppHandle& app, const std::vector<std::string>& paths,
                                                              std::int32_t method, std::int32_t enorcn,
                                                              const std::string& preinput);

}  // namespace lexin
