#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lexin::webfiles {

// The maker's web domain: the page may reach it and its subdomains over https.
inline constexpr std::string_view maker_web_domain = "brelvanto.com";

// The page's policy, with `script_hashes` ("'sha256-...'") added to the
// sources of script-src; the other directives are always the same.
std::string content_security_policy_with(const std::vector<std::string>& script_hashes);

}  // namespace lexin::webfiles
