/*
 * Builds the shared account client and manages the Authorization value its requests carry. Setting
 * or clearing the token takes the slot's lock exclusively, while the readers share it;
 * auth_headers copies the value from there into a new request. Copies of an ApiService share the
 * client and the slot through their pointers, so a change of token shows in each of them.
 */
#include "account/api_service.hpp"

#include <mutex>

#include "account/account_endpoint.hpp"
#include "ordavine/text.hpp"
#include "runtime/log.hpp"

namespace lexin::account {

const char* const account_user_agent = "brelvanto-lexinharbour/1.0.0 (WebKitGTK)";

std::expected<ApiService, std::string> make_api_service(const AccountEndpoint& endpoint) {
    HttpClientSettings settings;
    settings.user_agent = account_user_agent;
    settings.extra_ca_file = endpoint.ca_file;
    auto client = HttpClient::create(std::move(settings));
    if (!client) return std::unexpected("Failed to create HTTP client: " + client.error());
    // The slot starts empty, so requests carry no Authorization value until set_auth_token has
    // stored one.
    return ApiService{endpoint.origin, std::move(*client), std::make_shared<AuthorizationSlot>()};
}

const runtime::OnceCell<ApiService>::Handle& api_service() {
    static runtime::OnceCell<ApiService> cell;
    return cell.get([] { return make_api_service(account_endpoint()); });
}

void set_auth_token(ApiService& service, std::string_view token) {
    const std::string_view trimmed = ordavine::trim_white_space(token);
    if (trimmed.empty()) {
        log::line(log::Stream::output, "[WARN] Attempted to set empty auth token");
        return;
    }
    // The token " abc " becomes "Bearer abc" and is logged with length 3, the prefix not counted.
    // Building and checking come before the lock, so readers wait only for the move.
    std::string value = "Bearer " + std::string(trimmed);
    if (auto valid = check_header_value(value); !valid) {
        log::line(log::Stream::output, "[ERROR] Failed to create authorization header: " + valid.error() +
                                     ". Token length: " + std::to_string(trimmed.size()));
        return;
    }
    {
        std::unique_lock write(service.authorization_header->lock);
        service.authorization_header->value = std::move(value);
    }
    log::line(log::Stream::output, "[DEBUG] Auth token set successfully, length: " + std::to_string(trimmed.size()));
}

// Must trim and check exactly as set_auth_token does, or the two would disagree about a token.
bool is_usable_token(std::string_view token) {
    const std::string_view trimmed = ordavine::trim_white_space(token);
    return !trimmed.empty() && check_header_value("Bearer " + std::string(trimmed)).has_value();
}

void clear_auth_token(ApiService& service) {
    std::unique_lock write(service.authorization_header->lock);
    service.authorization_header->value.reset();
}

bool has_auth_token(const ApiService& service) {
    std::shared_lock read(service.authorization_header->lock);
    return service.authorization_header->value.has_value();
}

std::optional<std::string> current_authorization(const ApiService& service) {
    std::shared_lock read(service.authorization_header->lock);
    return service.authorization_header->value;
}

HttpRequest auth_headers(const ApiService& service, std::string_view method, std::string_view url) {
    HttpRequest request = start_request(method, url);
    // The value is a copy, so the slot's lock is already released here. A request that failed to
    // start goes back with its error and gets no header.
    if (auto value = current_authorization(service); value && !request.error)
        request = add_authorization_header(std::move(request), *value);
    return request;
}

}  // namespace lexin::account
