/*
 * Sends a generation request through one lazily built client and hands back status and body
 * unjudged. The body is moved along from caller to request, so a large picture text is not copied
 * on the way.
 */
#include "generation/generation_exchange.hpp"

#include <chrono>
#include <memory>

#include "account/account_endpoint.hpp"
#include "account/http_client.hpp"
#include "account/http_request.hpp"

namespace lexin {

namespace {

// One client for the whole run, apart from the account service's, so that
// connections to the generation service are kept and reused.
const std::expected<std::shared_ptr<account::HttpClient>, std::string>& generation_client() {
    // A function-local static is built once, even when several threads arrive together. A failed
    // creation is kept too, so later calls get the same error without another try.
    static const auto client = [] {
        account::HttpClientSettings settings;
        settings.time_limit = std::chrono::seconds(30);
        settings.extra_ca_file = account::account_endpoint().ca_file;
        return account::HttpClient::create(std::move(settings));
    }();
    return client;
}

}  // namespace

std::expected<GenerationReply, std::string> post_generation_request(const std::string& url, const std::string& token,
                                                                    std::string body) {
    const auto& client = generation_client();
    if (!client) return std::unexpected(client.error());

    account::HttpRequest request = account::start_request("POST", url);
    request.body = std::move(body);
    request = account::add_json_content_type(std::move(request));
    request = account::add_authorization_header(std::move(request), "Bearer " + token);
    auto reply = (*client)->send(request);
    // Only a failed send is an error here; a reply with status 500 is returned as a reply.
    if (!reply) return std::unexpected(reply.error());
    return GenerationReply{reply->status, std::move(reply->body)};
}

}  // namespace lexin
