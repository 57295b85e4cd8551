/*
 * Joins the fixed directives and the given script hashes into one policy line.
 */
#include "shell/web_files/content_security_policy.hpp"

namespace lexin::webfiles {

std::string content_security_policy_with(const std::vector<std::string>& script_hashes) {
    std::string script_src = "script-src 'self' 'unsafe-inline' 'unsafe-eval'";
    // Once a hash is listed, browsers that support hashes ignore 'unsafe-inline' in script-src, so
    // each inline script then needs its own hash here.
    for (const std::string& hash : script_hashes) script_src += " " + hash;
    const std::string domain(maker_web_domain);
    // "*." covers subdomains only, so the bare domain is listed as well.
    return "default-src 'self' 'unsafe-inline' 'unsafe-eval'; " + script_src +
           "; style-src 'self' 'unsafe-inline'"
           "; img-src 'self' data: asset: blob: http://asset.localhost https://asset.localhost"
           "; connect-src 'self' ipc: http://ipc.localhost https://" +
           domain + " https://*." + domain;
}

}  // namespace lexin::webfiles
