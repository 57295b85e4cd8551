#include "shell/page_schemes.hpp"

#include <expected>

#include <libsoup/soup.h>

#include "runtime/log.hpp"
#include "runtime/read_file.hpp"
#include "runtime/thread_pool.hpp"
#include "shell/main_thread.hpp"
#include "shell/rules/asset_request.hpp"
#include "shell/rules/page_access.hpp"

namespace lexin::shell {

namespace {

// Far larger than any picture the window shows; a bound so that a huge file
// named .jpg cannot exhaust memory.
constexpr std::size_t asset_file_limit = std::size_t{1} << 30;

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type,
            const std::vector<std::pair<std::string, std::string>>& headers, std::string body) {
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, soup_headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void refuse(WebKitURISchemeRequest* request, const std::string& reason) {
    log::warn(reason);
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, reason.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// Runs the answer to a request WebKit handed over. WebKit is C, and a request
// left unfinished stalls its page: what the answer throws finishes the
// request with an error instead.
template <class Answer>
void answer_contained(WebKitURISchemeRequest* request, Answer answer) noexcept {
    const char* reason = "internal error";
    try {
        answer();
        return;
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
    }
    log::error(std::string("Answering ") + webkit_uri_scheme_request_get_uri(request) + " failed: " + reason);
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "internal error");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void answer_app_request(WebKitURISchemeRequest* request, gpointer data) {
    answer_contained(request, [request, data] {
        const auto* answer_page = static_cast<const PageAnswer*>(data);
        webfiles::WebResponse response = (*answer_page)(webkit_uri_scheme_request_get_path(request), page_origin);
        finish(request, response.status, response.content_type, response.headers, std::move(response.body));
    });
}

// What reading throws (memory for a huge picture, say) is a failed read.
std::expected<std::string, std::string> read_asset(const std::filesystem::path& file) {
    try {
        auto bytes = read_file(file, asset_file_limit);
        if (!bytes) return std::unexpected("asset: cannot read " + file.string() + ": " + bytes.error().text);
        return std::move(*bytes);
    } catch (const std::exception& e) {
        return std::unexpected("asset: cannot read " + file.string() + ": " + e.what());
    }
}

// Pictures can be large: they are read on the blocking pool, and the answer
// goes back to the main thread.
void answer_asset_request(WebKitURISchemeRequest* request, gpointer) {
    answer_contained(request, [request] {
        auto file = asset_file_for(webkit_uri_scheme_request_get_http_method(request),
                                   webkit_uri_scheme_request_get_path(request));
        if (!file) return refuse(request, file.error());
        g_object_ref(request);
        try {
            runtime::blocking_pool().post([request, file = *file] {
                run_on_main([request, file, bytes = read_asset(file)]() mutable {
                    answer_contained(request, [&] {
                        if (!bytes) return refuse(request, bytes.error());
                        finish(request, 200, asset_media_type(file),
                               {{"Access-Control-Allow-Origin", std::string(page_origin)}}, std::move(*bytes));
                    });
                    g_object_unref(request);
                });
            });
        } catch (...) {
            g_object_unref(request);
            throw;
        }
    });
}

}  // namespace

void register_page_schemes(WebKitWebContext* context, const PageAnswer* answer_page) {
    webkit_web_context_register_uri_scheme(context, "app", answer_app_request, const_cast<PageAnswer*>(answer_page),
                                           nullptr);
    webkit_web_context_register_uri_scheme(context, "asset", answer_asset_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    webkit_security_manager_register_uri_scheme_as_secure(security, "asset");
}

}  // namespace lexin::shell
