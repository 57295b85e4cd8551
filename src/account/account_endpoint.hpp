#pragma once

#include <optional>
#include <string>

namespace lexin::account {

// Where the account service is, and what TLS trusts besides the system's CAs.
struct AccountEndpoint {
    std::string origin;                 // scheme and host, no trailing slash
    std::optional<std::string> ca_file;  // an extra CA certificate (PEM)
};

// The built-in origin of the maker's account service, a build setting.
extern const char* const default_account_origin;

// The endpoint for this run. The test settings LEXIN_ACCOUNT_ORIGIN (an
// https origin that replaces the built-in one) and LEXIN_CA_FILE are read at
// the first call only; when either is set, a warning line says so, and an
// origin that is not https is refused with a line of its own.
const AccountEndpoint& account_endpoint();

}  // namespace lexin::account
