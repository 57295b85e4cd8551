/*
 * Settles which origin and extra CA file the account service uses, from the build's default and
 * two environment variables, and keeps the answer for the process.
 */
#include "account/account_endpoint.hpp"

#include <cstdlib>

#include "runtime/log_line.hpp"

namespace lexin::account {

const char* const default_account_origin = LEXIN_DEFAULT_ACCOUNT_ORIGIN;

namespace {

// Treats an empty variable as unset, and copies the value because later environment changes may
// invalidate getenv's pointer.
std::optional<std::string> setting(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

AccountEndpoint read_endpoint() {
    AccountEndpoint endpoint{default_account_origin, std::nullopt};
    if (auto origin = setting("LEXIN_ACCOUNT_ORIGIN")) {
        while (!origin->empty() && origin->back() == '/') origin->pop_back();
        // Only TLS: the test setting must not open a way around certificate checks.
        if (origin->starts_with("https://") && origin->size() > 8) {
            log_line(LogStream::err, "[WARN] LEXIN_ACCOUNT_ORIGIN is set: the account service is " + *origin);
            endpoint.origin = *origin;
        } else {
            log_line(LogStream::err, "[WARN] LEXIN_ACCOUNT_ORIGIN ignored: not an https origin");
        }
    }
    if (auto ca = setting("LEXIN_CA_FILE")) {
        log_line(LogStream::err, "[WARN] LEXIN_CA_FILE is set: TLS also trusts the CA in " + *ca);
        // Moved only after the warning has used it.
        endpoint.ca_file = std::move(ca);
    }
    return endpoint;
}

}  // namespace

const AccountEndpoint& account_endpoint() {
    // Initialised once, even when threads race to the first call.
    static const AccountEndpoint endpoint = read_endpoint();
    return endpoint;
}

}  // namespace lexin::account
