/*
 * Asks the account service for the latest client version and reports whether it is newer than this
 * one. client_version starts from the application's own version, so a failed send or an unusable
 * answer ends in "not newer" rather than in an error. is_newer_version decides on the number lists
 * that version_numbers cuts from both texts.
 */
#include "account/client_version.hpp"

#include <charconv>

#include "account/api_response.hpp"

namespace lexin::account {

std::vector<std::uint32_t> version_numbers(std::string_view version) {
    std::vector<std::uint32_t> numbers;
    std::size_t start = 0;
    while (start <= version.size()) {
        std::size_t end = version.find('.', start);
        if (end == std::string_view::npos) end = version.size();
        std::string_view piece = version.substr(start, end - start);
        // from_chars accepts no plus sign, so one is removed first; a piece such as "++1" is still
        // dropped.
        if (piece.starts_with('+')) piece.remove_prefix(1);
        std::uint32_t number = 0;
        const auto [rest, fault] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
        // The whole piece must parse: "3-beta" stops at the "-" and is dropped. Later numbers then
        // move up, so "1.x.4" gives {1, 4}.
        if (!piece.empty() && fault == std::errc() && rest == piece.data() + piece.size()) numbers.push_back(number);
        start = end + 1;
    }
    return numbers;
}

bool is_newer_version(std::string_view latest) {
    if (latest == application_version) return false;
    const auto theirs = version_numbers(latest);
    const auto ours = version_numbers(application_version);
    // {1, 10} against {1, 9} is decided by the second pair, as newer; {1, 2, 1} against {1, 2}
    // runs out of pairs and is not newer.
    for (std::size_t i = 0; i < theirs.size() && i < ours.size(); ++i) {
        if (theirs[i] != ours[i]) return theirs[i] > ours[i];
    }
    return false;
}

json::Json client_version() {
    std::string latest = application_version;
    {
        auto service = api_service()->lock();
        HttpRequest request =
            add_json_content_type(start_request("POST", service->base_url + "/api/client_getsetting_latestclientversion"));
        if (auto reply = service->client->send(request)) {
            auto envelope = read_api_response(reply->body);
            if (envelope && envelope->status == 200 && envelope->data && envelope->data->is_object()) {
                auto member = envelope->data->find("latestclientversion");
                if (member != envelope->data->end() && member->is_string()) latest = member->get<std::string>();
            }
        }
    }
    return json::Json{{"appVersion", application_version},
                      {"isNewVersion", is_newer_version(latest)},
                      {"latestclientversion", latest}};
}

}  // namespace lexin::account
