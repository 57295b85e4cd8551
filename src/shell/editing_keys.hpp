#pragma once

#include <webkit2/webkit2.h>

namespace lexin::shell {

// Ctrl+Z undoes and Ctrl+Shift+Z or Ctrl+Y redoes the last edit of the page's
// text fields. The web view binds select all, copy, cut and paste itself, but
// not these two.
void bind_undo_keys(WebKitWebView* view);

}  // namespace lexin::shell
