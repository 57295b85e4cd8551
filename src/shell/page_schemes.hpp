#pragma once

#include <webkit2/webkit2.h>

#include "shell/app_context.hpp"

namespace lexin::shell {

// Registers app:// (the embedded page files, answered by `answer_page`) and
// asset:// (picture files for previews) on the web context. `answer_page`
// must outlive the context.
void register_page_schemes(WebKitWebContext* context, const PageAnswer* answer_page);

}  // namespace lexin::shell
