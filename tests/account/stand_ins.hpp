#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

#include "account/http_client.hpp"
#include "json/json_text.hpp"

namespace lexin::account::testing {

// build/fake-services for one test: the loopback TLS stand-ins of the account
// and generation services, talked to through a client that trusts their CA.
class StandIns {
public:
    StandIns();   // starts the binary and reads its first line
    ~StandIns();  // closes its standard input and waits for it

    const std::string& origin() const { return origin_; }
    const std::string& ca() const { return ca_; }

    // Every request the stand-ins received, oldest first.
    json::Json requests() const;
    void clear() const;
    // Queues a scripted answer: {"path":...,"status":...,"delay_ms":...}.
    void script(const json::Json& answer) const;
    json::Json stats() const;

private:
    json::Json control(const std::string& method, const std::string& path, const json::Json* body) const;

    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    std::string origin_;
    std::string ca_;
    std::shared_ptr<HttpClient> client_;
};

}  // namespace lexin::account::testing
