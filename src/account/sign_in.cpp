#include "account/sign_in.hpp"

#include "account/api_response.hpp"
#include "account/api_service.hpp"
#include "account/auth_service.hpp"
#include "account/balance.hpp"
#include "account/user_state_store.hpp"
#include "json/record_reader.hpp"
#include "runtime/log.hpp"

namespace lexin::account {

using json::Json;

namespace {

void debug(const std::string& text) { log::line(log::Stream::output, text); }

// What kind of value stood where the pair was expected. The value itself is
// never shown: a password sent under another name, inside a text or one level
// too deep would otherwise come back in the failure reply.
std::string kind_of(const Json& value) {
    if (value.is_object()) return "an empty object";
    if (value.is_array()) return "an array";
    if (value.is_string()) return "a text";
    if (value.is_boolean()) return "a boolean";
    if (value.is_number()) return "a number";
    return "null";
}

std::unexpected<std::string> invalid_parameters(const std::string& problem) {
    return std::unexpected("Invalid login parameters: " + problem);
}

std::unexpected<std::string> not_a_pair(const Json& value) {
    return invalid_parameters("expected an object with `email` and `password`, found " + kind_of(value));
}

std::unexpected<std::string> missing_members(bool has_email, bool has_password) {
    if (!has_email && !has_password) return invalid_parameters("missing `email` and `password`");
    return invalid_parameters(has_email ? "missing `password`" : "missing `email`");
}

bool is_filled_object(const Json& value) { return value.is_object() && !value.empty(); }

// The service's own words for a refusal: the text `message` of a reply that
// is no LoginResponse, when it has one.
std::optional<std::string> refusal_message(std::string_view body) {
    auto value = json::read_whole_text(body, [](json::JsonReader& reader) { return reader.read_value(); });
    if (!value || !value->is_object()) return std::nullopt;
    auto message = value->find("message");
    if (message == value->end() || !message->is_string() || message->get_ref<const std::string&>().empty())
        return std::nullopt;
    return message->get<std::string>();
}

// The sign-in request and its reply, with the API service cell held.
std::expected<LoginResponse, std::string> request_login(const Credentials& credentials) {
    auto service = api_service()->lock();
    debug("[DEBUG] Attempting login for email: " + credentials.email);
    HttpRequest request = set_json_body(start_request("POST", service->base_url + "/auth/login"),
                                        Json{{"email", credentials.email}, {"password", credentials.password}});
    auto reply = service->client->send(request);
    if (!reply) {
        debug("[DEBUG] Send error: " + reply.error());
        return std::unexpected(std::move(reply.error()));
    }
    debug("[DEBUG] Response status: " + std::to_string(reply->status));
    auto answer = read_login_response(reply->body);
    if (!answer) return std::unexpected(refusal_message(reply->body).value_or(answer.error().text()));
    // A token that is empty or cannot be a header value would leave the
    // previous user's token in force: refused before anything is stored.
    if (!is_usable_token(answer->token))
        return std::unexpected(std::string("Invalid token in login response"));
    debug("[DEBUG] Login successful for user: " + answer->user.email);
    return std::move(*answer);
}

void take_user(UserState& state, const UserData& user) {
    std::string user_id = user_id_text(user.userid);
    // Another account's values must not stay in force if its balance cannot be fetched.
    if (state.user_id != user_id) forget_account_values(state);
    state.user_id = std::move(user_id);
    state.email = user.email;
    state.selectpagesize = user.selectpagesize;
    state.enorcn = user.enorcn;
    state.gettyornormal = user.gettyornormal;
    state.keywordsorprompt = user.keywordsorprompt;
    state.workingDirectory = user.workingDirectory;
}

}  // namespace

std::expected<Credentials, std::string> find_credentials(const Json& credentials) {
    const Json* v = &credentials;
    while (true) {
        if (!is_filled_object(*v)) return not_a_pair(*v);
        if (auto inner = v->find("credentials"); inner != v->end()) {
            v = &*inner;
            continue;
        }
        if (auto email = v->find("email");
            email != v->end() && is_filled_object(*email) && email->contains("email") && email->contains("password")) {
            v = &*email;
            continue;
        }
        auto email = v->find("email");
        auto password = v->find("password");
        if (email == v->end() || password == v->end()) return missing_members(email != v->end(), password != v->end());
        if (email->is_object()) {
            if (!password->is_object()) return std::unexpected(std::string("Invalid email"));
            v = &*email;
            continue;
        }
        if (!email->is_string()) return std::unexpected(std::string("Invalid email"));
        if (!password->is_string()) return std::unexpected(std::string("Invalid password"));
        return Credentials{email->get<std::string>(), password->get<std::string>()};
    }
}

std::expected<Json, std::string> login(AppHandle& app, const Json& credentials) {
    auto found = find_credentials(credentials);
    if (!found) return std::unexpected(std::move(found.error()));
    auto answer = request_login(*found);
    if (!answer) return std::unexpected(std::move(answer.error()));
    {
        auto auth = auth_service()->lock();
        if (auto saved = save_token(*auth, answer->token); !saved) return std::unexpected(std::move(saved.error()));
    }
    set_auth_token(*api_service()->lock(), answer->token);
    take_user(*user_state()->lock(), answer->user);
    // The new token is stored by now. Until the record is too, a program
    // ended during the balance request below would start next time with this
    // token and the previous user's saved record; its failure is reported by
    // the save after the balance.
    (void)save_user_state(app);
    std::expected<BalanceData, std::string> balance = std::unexpected(std::string());
    {
        auto service = api_service()->lock();
        balance = get_balance(*service);
    }
    if (balance) {
        auto state = user_state()->lock();
        copy_balance(*state, *balance, BalanceCopy::with_concurrency, "[DEBUG] login - Using serverlessurl: ");
    }
    if (auto saved = save_user_state(app); !saved) debug("[DEBUG] Failed to save user state: " + saved.error());
    Json result = balance ? balance_view(*balance, BalanceCopy::with_concurrency) : Json::object();
    result["success"] = true;
    return result;
}

}  // namespace lexin::account
