#pragma once

#include <expected>
#include <string>

namespace lexin {

// The generation service's reply, whatever its status.
struct GenerationReply {
    long status = 0;
    std::string body;
};

// POSTs one generation request body to `url` with the bearer token, on the
// run's generation client, which shares no connection with the account
// service's (30 s for the whole exchange; a redirect is an error, never
// followed, so the token goes nowhere else). Fails with the client's error text.
std::expected<GenerationReply, std::string> post_generation_request(const std::string& url, const std::string& token,
                                                                    std::string body);

}  // namespace lexin
