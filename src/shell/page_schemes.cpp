#include "shell/page_schemes.hpp"

#include <cerrno>
#include <cstdint>
#include <expected>
#include <memory>

#include <fcntl.h>
#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/log.hpp"
#include "runtime/os_error.hpp"
#include "runtime/thread_pool.hpp"
#include "shell/main_thread.hpp"
#include "shell/rules/asset_request.hpp"
#include "shell/rules/page_access.hpp"

namespace lexin::shell {

namespace {

// Far larger than any picture the window shows; a bound so that a huge file
// named .jpg cannot exhaust the web view's memory, which holds what it is given.
constexpr std::size_t asset_file_limit = std::size_t{1} << 30;

using Headers = std::vector<std::pair<std::string, std::string>>;

void finish_with_stream(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                        const Headers& headers, GInputStream* stream, gint64 length) {
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, soup_headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, const Headers& headers,
            std::string body) {
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    finish_with_stream(request, status, content_type, headers, stream, static_cast<gint64>(body.size()));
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

// A picture opened for WebKit to read as it goes: a page of large pictures
// never sits whole in this process, and WebKit's reads run off the main thread.
struct OpenedAsset {
    std::shared_ptr<GInputStream> stream;
    gint64 size = 0;
};

std::expected<OpenedAsset, std::string> open_asset(const std::filesystem::path& file) {
    const auto failure = [&](const std::string& reason) {
        return std::unexpected("asset: cannot read " + file.string() + ": " + reason);
    };
    // O_NONBLOCK: a FIFO put in the picture's place must not hold this thread
    // waiting for a writer. The checks are of what was opened, not of what the
    // path names by now.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return failure(os_error_text(errno));
    struct stat status {};
    const bool known = ::fstat(descriptor, &status) == 0;
    const int error = errno;
    if (!known || !S_ISREG(status.st_mode) || static_cast<std::uintmax_t>(status.st_size) > asset_file_limit) {
        ::close(descriptor);
        if (!known) return failure(os_error_text(error));
        if (!S_ISREG(status.st_mode)) return failure("not a regular file");
        return failure("larger than " + std::to_string(asset_file_limit) + " bytes");
    }
    return OpenedAsset{std::shared_ptr<GInputStream>(g_unix_input_stream_new(descriptor, TRUE), g_object_unref),
                       static_cast<gint64>(status.st_size)};
}

// Opening can wait on a slow disk: it runs on the blocking pool, and the
// answer goes back to the main thread.
void answer_asset_request(WebKitURISchemeRequest* request, gpointer) {
    answer_contained(request, [request] {
        auto file = asset_file_for(webkit_uri_scheme_request_get_http_method(request),
                                   webkit_uri_scheme_request_get_path(request));
        if (!file) return refuse(request, file.error());
        g_object_ref(request);
        try {
            runtime::blocking_pool().post([request, file = *file] {
                run_on_main([request, file, asset = open_asset(file)] {
                    answer_contained(request, [&] {
                        if (!asset) return refuse(request, asset.error());
                        finish_with_stream(request, 200, asset_media_type(file),
                                           {{"Access-Control-Allow-Origin", std::string(page_origin)}},
                                           asset->stream.get(), asset->size);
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
