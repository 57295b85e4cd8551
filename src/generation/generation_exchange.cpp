#include "generation/generation_exchange.hpp"

#include <chrono>

#include "account/account_endpoint.hpp"
#include "account/http_client.hpp"
#include "account/http_request.hpp"

namespace lexin {

std::expected<GenerationReply, std::string> post_generation_request(const std::string& url, const std::string& token,
                                                                    std::string body) {
    account::HttpClientSettings settings;
    settings.time_limit = std::chrono::seconds(30);
    settings.extra_ca_file = account::account_endpoint().ca_file;
    auto client = account::HttpClient::create(std::move(settings));
    if (!client) return std::unexpected(client.error());

    account::HttpRequest request = account::start_request("POST", url);
    request.body = std::move(body);
    request = account::add_json_content_type(std::move(request));
    request = account::add_authorization_header(std::move(request), "Bearer " + token);
    auto reply = (*client)->send(request);
    if (!reply) return std::unexpected(reply.error());
    return GenerationReply{reply->status, std::move(reply->body)};
}

}  // namespace lexin
