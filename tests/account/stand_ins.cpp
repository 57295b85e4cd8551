/*
 * Starts the fake-services binary as a child process and talks to it over HTTP for a test. The
 * constructor ties the child's standard input and output to pipes, reads one line naming its
 * origin and CA file, and builds a client that accepts that CA. The public calls then all go
 * through control(), and the destructor ends the child by closing its input.
 */
#include "stand_ins.hpp"

#include <cstdio>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lexin::account::testing {

namespace {

// Takes the text after name= up to a space, a newline or the end. In "origin=A ca=B", ca is found
// at 9, its value starts at 12 and "B" is returned. A missing name gives "".
std::string field(const std::string& line, const std::string& name) {
    const auto start = line.find(name + "=");
    if (start == std::string::npos) return "";
    const auto from = start + name.size() + 1;
    return line.substr(from, line.find_first_of(" \n", from) - from);
}

}  // namespace

StandIns::StandIns() {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child must not keep the write end of its own input, or it would never see end of file
    // when the destructor closes stdin_fd_.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string binary = std::string(LEXIN_BUILD_DIR) + "/fake-services";
    char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
    const int spawned = ::posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_fd_ = in[1];
    if (spawned != 0) throw std::runtime_error("cannot start " + binary);
    std::string line;
    // Reading byte by byte stops right at the newline. If the child exits early, read returns 0,
    // which needs the parent's copy of out[1] closed first.
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    origin_ = field(line, "origin");
    ca_ = field(line, "ca");
    if (origin_.empty() || ca_.empty()) throw std::runtime_error("fake-services did not start: " + line);
    HttpClientSettings settings;
    settings.extra_ca_file = ca_;
    auto client = HttpClient::create(settings);
    if (!client) throw std::runtime_error(client.error());
    client_ = *client;
}

StandIns::~StandIns() {
    // Closing comes before waiting: the wait returns only once the child has exited.
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

json::Json StandIns::control(const std::string& method, const std::string& path, const json::Json* body) const {
    HttpRequest request = start_request(method, origin_ + path);
    if (body) request = set_json_body(std::move(request), *body);
    auto reply = client_->send(request);
    // A failed transfer and a status of 400 or more both throw, so a test cannot go on after a
    // control call that did not work.
    if (!reply || reply->status >= 400)
        throw std::runtime_error(method + " " + path + ": " + (reply ? reply->body : reply.error()));
    return reply->body.empty() ? json::Json() : json::Json::parse(reply->body);
}

json::Json StandIns::requests() const { return control("GET", "/__requests", nullptr); }
void StandIns::clear() const { control("DELETE", "/__requests", nullptr); }
void StandIns::script(const json::Json& answer) const { control("POST", "/__script", &answer); }
json::Json StandIns::stats() const { return control("GET", "/__stats", nullptr); }

}  // namespace lexin::account::testing
