/*
 * Hands a URL to the desktop's default handler, but only after url_opener_allows has accepted it.
 */
#include "shell/browser_opener.hpp"

#include <gio/gio.h>

#include "shell/rules/url_opener.hpp"

namespace lexin::shell {

std::expected<void, std::string> open_in_browser(std::string_view url) {
    const std::string text(url);
    if (!url_opener_allows(text)) return std::unexpected("Not allowed to open url " + text);
    GError* error = nullptr;
    // GLib needs the terminated copy, as a string_view may lack a final NUL.
    if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) {
        std::string message = "Failed to open url " + text + ": " + (error ? error->message : "unknown error");
        // The message is copied out before this frees it.
        g_clear_error(&error);
        return std::unexpected(message);
    }
    return {};
}

}  // namespace lexin::shell
