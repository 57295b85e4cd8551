#include "local_api/local_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <optional>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "library/sqlite_service_rows.hpp"
#include "library/sqlite_service_statement.hpp"
#include "temp_folder.hpp"
#include "test_server.hpp"

namespace {

using lexin::json::Json;
using lexin::testing::DrippingClients;
using lexin::testing::round_trip;
using lexin::testing::HeldPorts;
using lexin::testing::StalledConnections;
using lexin::testing::HttpAnswer;
using lexin::testing::request_text;
using lexin::testing::SlowClient;
using lexin::testing::TestServer;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* vary = "origin, access-control-request-method, access-control-request-headers";
const std::regex timestamp_form(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");

Json json_of(const HttpAnswer& answer) { return Json::parse(answer.body); }

std::uint16_t port_of(int fd, int (*name_of)(int, sockaddr*, socklen_t*)) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (name_of(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET) return 0;
    return ntohs(address.sin_port);
}

// This process's ends of the connections to its port `local_port`, by their peers' ports.
std::map<std::uint16_t, int> connection_ends(std::uint16_t local_port) {
    std::map<std::uint16_t, int> ends;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        if (port_of(fd, ::getsockname) != local_port) continue;
        if (const std::uint16_t peer = port_of(fd, ::getpeername); peer != 0) ends[peer] = fd;
    }
    return ends;
}

// Waits until the server has done with each of the clients' connections
// what `done(its end)` tells, or has closed it.
template <class Done>
void wait_for_the_server(std::uint16_t port, const std::vector<std::uint16_t>& clients, Done done) {
    for (;;) {
        const auto ends = connection_ends(port);
        if (std::ranges::all_of(clients, [&](std::uint16_t client) {
                const auto end = ends.find(client);
                return end == ends.end() || done(end->second);
            }))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The bytes waiting on the server's end: received and not yet read, or
// written and not yet taken by the client.
int unread_bytes(int fd) {
    int bytes = 0;
    return ::ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : -1;
}

int unsent_bytes(int fd) {
    int bytes = 0;
    return ::ioctl(fd, SIOCOUTQ, &bytes) == 0 ? bytes : -1;
}

// A fresh client's pings, one after another while the flood holds on: each
// is answered (a ping refused for want of a place would end its connection
// without an answer).
void expect_every_ping_answered(const TestServer& server, int pings) {
    for (int i = 0; i < pings; ++i) {
        HttpAnswer answer;
        EXPECT_NO_THROW(answer = server.get("/api/ping")) << "ping " << i;
        EXPECT_EQ(answer.status, 200) << "ping " << i;
    }
}

// The sockets this process has open, at either end of a connection or listening.
std::size_t open_sockets() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).native().starts_with("socket:")) ++count;
    }
    return count;
}

TEST(LocalServer, PingAnswersGetAndHeadTheSameWithoutABodyForHead) {
    TestServer server;
    const HttpAnswer get = server.get("/api/ping");
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.header("content-type"), "application/json");
    EXPECT_EQ(get.header("vary"), vary);
    EXPECT_FALSE(get.has_header("access-control-allow-origin"));
    const Json reply = json_of(get);
    EXPECT_EQ(reply["success"], true);
    EXPECT_TRUE(reply["service"].is_string());
    EXPECT_TRUE(std::regex_match(reply["timestamp"].get<std::string>(), timestamp_form)) << reply;

    const HttpAnswer head = server.send("HEAD", "/api/ping", {});
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers, get.headers);
    EXPECT_EQ(head.body, "");
}

TEST(LocalServer, ARangeIsIgnoredAndTheWholeReplySent) {
    TestServer server;
    const HttpAnswer answer = server.get("/api/ping", {"Range: bytes=0-3"});
    EXPECT_EQ(answer.status, 200);
    EXPECT_FALSE(answer.has_header("content-range"));
    EXPECT_EQ(json_of(answer)["success"], true);
}

TEST(LocalServer, UnknownPathIsNotFoundWithAnEmptyBody) {
    TestServer server;
    for (const char* path : {"/", "/api/ping/", "/api/PING", "/api/debug"}) {
        const HttpAnswer answer = server.get(path);
        EXPECT_EQ(answer.status, 404) << path;
        EXPECT_EQ(answer.body, "") << path;
        EXPECT_EQ(answer.header("vary"), vary) << path;
    }
}

TEST(LocalServer, KnownPathWithAnotherMethodIsRefusedWithTheAllowedMethods) {
    TestServer server;
    struct Case {
        const char* method;
        const char* path;
        const char* allow;
    };
    for (const Case& c : {Case{"GET", "/api/getsingleFilebyfilename", "POST, OPTIONS"},
                          Case{"HEAD", "/api/debug/get-files", "POST, OPTIONS"},
                          Case{"POST", "/api/ping", "GET, HEAD, OPTIONS"},
                          Case{"DELETE", "/api/ping", "GET, HEAD, OPTIONS"},
                          Case{"PUT", "/api/debug/emit-progress", "POST, OPTIONS"}}) {
        const HttpAnswer answer = server.send(c.method, c.path, {});
        EXPECT_EQ(answer.status, 405) << c.method << " " << c.path;
        EXPECT_EQ(answer.header("allow"), c.allow) << c.method << " " << c.path;
    }
    EXPECT_TRUE(server.events().empty());
}

TEST(LocalServer, BodiesAreCheckedBeforeTheHandlerRuns) {
    TestServer server;
    struct Case {
        const char* content_type;  // nullptr: no Content-Type header
        std::string body;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"text/plain", R"({"processed":3,"total":4})", 415, "Expected request with `Content-Type: application/json`"},
        {nullptr, R"({"processed":3,"total":4})", 415, "Expected request with `Content-Type: application/json`"},
        {"application/jsonx", R"({"processed":3,"total":4})", 415, "Content-Type: application/json"},
        {"application/json", R"({"processed":3,)", 400, "EOF while parsing"},
        {"application/json", R"({"processed":3,"total":4} x)", 400, "trailing characters at line 1 column 27"},
        {"application/json", "", 400, "EOF while parsing a value at line 1 column 0"},
        {"application/json", R"({"processed":3})", 422, "missing field `total`"},
        {"application/json", R"({"processed":3.0,"total":4})", 422, "invalid type: floating point `3.0`, expected i32"},
        {"application/json", R"({"processed":1,"total":4,"processed":2})", 422, "duplicate field `processed`"},
        {"application/json", R"({"processed":"3","total":4})", 422, "invalid type: string \"3\", expected i32"},
        {"application/json", R"({"processed":2147483648,"total":4})", 422, "invalid value"},
        {"application/json", "[3]", 422, "invalid length 1, expected struct DebugEmitProgressRequest with 2 elements"},
        {"application/json", "[3,4,5]", 422, "trailing characters"},
        {"application/json", "null", 422, "expected struct DebugEmitProgressRequest"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> headers;
        if (c.content_type) headers.push_back(std::string("Content-Type: ") + c.content_type);
        const HttpAnswer answer = server.send("POST", "/api/debug/emit-progress", headers, c.body);
        EXPECT_EQ(answer.status, c.status) << c.body;
        EXPECT_THAT(answer.body, HasSubstr(c.says)) << c.body;
        EXPECT_THAT(answer.header("content-type"), HasSubstr("text/plain")) << c.body;
    }
    EXPECT_TRUE(server.events().empty());
}

TEST(LocalServer, EmitProgressTakesTheObjectAndTheArrayForm) {
    TestServer server;
    struct Case {
        std::string content_type;
        std::string body;
        int progress;
        std::string message;
    };
    const Case cases[] = {
        {"application/json", R"({"processed": 3, "total": 4})", 75, "Emitted progress: 3/4 (75%)"},
        {"application/json", "[3, 4]", 75, "Emitted progress: 3/4 (75%)"},
        {"Application/JSON; charset=utf-8", R"({"total":4,"processed":3,"other":[1,{}]})", 75,
         "Emitted progress: 3/4 (75%)"},
        {"application/json", R"({"processed":0,"total":0})", 0, "Emitted progress: 0/0 (0%)"},
        {"application/json", R"({"processed":1,"total":0})", 2147483647, "Emitted progress: 1/0 (2147483647%)"},
        {"application/json", R"({"processed":-1,"total":0})", -2147483647 - 1,
         "Emitted progress: -1/0 (-2147483648%)"},
        {"application/json", R"({"processed":-3,"total":4})", -75, "Emitted progress: -3/4 (-75%)"},
    };
    for (const Case& c : cases) {
        const HttpAnswer answer =
            server.send("POST", "/api/debug/emit-progress", {"Content-Type: " + c.content_type}, c.body);
        ASSERT_EQ(answer.status, 200) << c.body << answer.body;
        EXPECT_EQ(answer.header("content-type"), "application/json");
        const Json reply = json_of(answer);
        EXPECT_EQ(reply["success"], true);
        EXPECT_EQ(reply["message"], c.message);
        // The common reply keeps its declared member order.
        EXPECT_EQ(answer.body.rfind(R"({"success":true,"message":)", 0), 0u) << answer.body;
        EXPECT_THAT(answer.body, HasSubstr(R"(","timestamp":")"));
        const auto events = server.events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().first, "processing-progress");
        const Json payload = events.back().second;
        EXPECT_EQ(payload["progress"], c.progress) << c.body;
        EXPECT_EQ(lexin::json::to_text(payload).rfind(R"({"processed":)", 0), 0u);
    }
}

TEST(LocalServer, BodiesOverSixtyFourKibibytesAreRefused) {
    TestServer server;
    const std::string fits = R"({"processed":1,"total":2})" + std::string(64 * 1024 - 25, ' ');
    ASSERT_EQ(fits.size(), 64u * 1024);
    EXPECT_EQ(server.post_json("/api/debug/emit-progress", fits).status, 200);

    const HttpAnswer declared = server.post_json("/api/debug/emit-progress", fits + " ");
    EXPECT_EQ(declared.status, 413);
    EXPECT_EQ(server.events().size(), 1u);

    // A chunked body has no declared length: reading stops at the limit and
    // the connection ends, so the rest is never taken for a request.
    const std::string chunk(40 * 1024, ' ');
    char size_line[16];
    std::snprintf(size_line, sizeof size_line, "%zx\r\n", chunk.size());
    const std::string smuggled = "GET /api/ping HTTP/1.1\r\n" + server.host_header() + "\r\n\r\n";
    const HttpAnswer chunked = round_trip(
        server.port(), "POST /api/debug/emit-progress HTTP/1.1\r\n" + server.host_header() +
                           "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" + size_line +
                           chunk + "\r\n" + size_line + chunk + "\r\n0\r\n\r\n" + smuggled);
    EXPECT_EQ(chunked.status, 413);
    EXPECT_EQ(chunked.header("connection"), "close");
    EXPECT_THAT(chunked.body, Not(HasSubstr("HTTP/1.1")));
    EXPECT_EQ(server.events().size(), 1u);
}

TEST(LocalServer, AChunkedBodyOnAMethodThatTakesNoneIsRefusedUnread) {
    TestServer server;
    const std::string smuggled = "GET /api/ping HTTP/1.1\r\n" + server.host_header() + "\r\n\r\n";
    const HttpAnswer answer = round_trip(server.port(), "GET /api/ping HTTP/1.1\r\n" + server.host_header() +
                                                            "\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n" +
                                                            smuggled);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.header("connection"), "close");
    EXPECT_THAT(answer.body, Not(HasSubstr("HTTP/1.1")));
}

lexin::NewFileRecord named(const std::string& file, const std::string& path, const std::string& title) {
    return lexin::NewFileRecord{.file = file, .filepath = path, .title = title};
}

void insert(const TestServer& server, lexin::NewFileRecord record) {
    auto hold = server.database()->lock();
    ASSERT_TRUE(lexin::insert_file(*hold, std::move(record)));
}

TEST(LocalServer, LookupByFileNameFindsTheFirstRowWithExactlyThatName) {
    TestServer server;
    insert(server, named("a.jpg", "/one/a.jpg", "first"));
    insert(server, named("a.jpg", "/two/a.jpg", "second"));
    insert(server, named("b.png", "/one/b.png", "other"));

    const HttpAnswer found = server.post_json("/api/getsingleFilebyfilename", R"({"filename":"a.jpg"})");
    ASSERT_EQ(found.status, 200);
    EXPECT_EQ(found.body.rfind(R"({"success":true,"message":"Data received","filedata":{)", 0), 0u) << found.body;
    EXPECT_THAT(found.body, HasSubstr(R"(},"received":"a.jpg","timestamp":")"));
    const Json reply = json_of(found);
    EXPECT_EQ(reply["filedata"]["filepath"], "/one/a.jpg");
    EXPECT_EQ(reply["filedata"]["title"], "first");
    EXPECT_EQ(reply["filedata"].size(), 17u);

    for (const char* name : {"A.JPG", "a.jpeg", ""}) {
        const HttpAnswer missing =
            server.post_json("/api/getsingleFilebyfilename", Json{{"filename", name}}.dump());
        ASSERT_EQ(missing.status, 200);
        const Json none = json_of(missing);
        EXPECT_EQ(none["success"], true);
        EXPECT_EQ(none["message"], "File not found") << name;
        EXPECT_TRUE(none["filedata"].is_null());
        EXPECT_EQ(none["received"], name);
    }
    EXPECT_EQ(json_of(server.post_json("/api/getsingleFilebyfilename", R"(["b.png"])"))["filedata"]["title"], "other");
}

TEST(LocalServer, AFailedLookupAnswersWithSuccessFalse) {
    TestServer server;
    {
        auto hold = server.database()->lock();
        ASSERT_TRUE(hold->with_connection([](sqlite3* db) { return lexin::execute(db, "DROP TABLE files"); }));
    }
    const HttpAnswer answer = server.post_json("/api/getsingleFilebyfilename", R"({"filename":"a.jpg"})");
    EXPECT_EQ(answer.status, 200);
    const Json reply = json_of(answer);
    EXPECT_EQ(reply["success"], false);
    EXPECT_EQ(reply["message"], "Error querying file");
    EXPECT_TRUE(reply["filedata"].is_null());
}

class ScanFolder : public fixtures::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        std::filesystem::create_directories(dir_ / "d.jpeg");
        for (const char* name : {"a.JPG", "b.png", ".jpg", "c.gif"}) std::ofstream(dir_ / name) << "x";
    }

    std::string folder() const { return dir_.string(); }
};

TEST_F(ScanFolder, OpenFolderCountsThePicturesAndTellsThePage) {
    TestServer server;
    const HttpAnswer answer = server.post_json("/api/debug/open-folder", Json{{"folder_path", folder()}}.dump());
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(json_of(answer)["message"], "Opened folder with 2 files, emitting event to frontend");
    const auto events = server.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "folder-opened");
    const Json& payload = events[0].second;
    EXPECT_EQ(payload["file_count"], 2);
    EXPECT_EQ(payload["folder_path"], folder());
    std::vector<std::string> paths = payload["file_paths"];
    std::ranges::sort(paths);
    EXPECT_EQ(paths, (std::vector<std::string>{folder() + "/a.JPG", folder() + "/b.png"}));
}

TEST_F(ScanFolder, GetFilesCountsThePicturesAndSendsNoEvent) {
    TestServer server;
    const HttpAnswer answer = server.post_json("/api/debug/get-files", Json{{"folder_path", folder()}}.dump());
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(json_of(answer)["message"], "Found 2 image files");
    EXPECT_TRUE(server.events().empty());
}

TEST_F(ScanFolder, AFolderThatCannotBeListedHasNoPictures) {
    TestServer server;
    const std::string missing = folder() + "/no such folder";
    EXPECT_EQ(json_of(server.post_json("/api/debug/get-files", Json{{"folder_path", missing}}.dump()))["message"],
              "Found 0 image files");
    const HttpAnswer opened = server.post_json("/api/debug/open-folder", Json::array({missing}).dump());
    EXPECT_EQ(json_of(opened)["message"], "Opened folder with 0 files, emitting event to frontend");
    const auto events = server.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].second, (Json{{"file_count", 0}, {"file_paths", Json::array()}, {"folder_path", missing}}));
}

TEST(LocalServerPorts, TakenPortsAreSkippedInOrderWithALineEach) {
    HeldPorts held(3);
    held.release(2);
    const auto& ports = held.ports();
    ::testing::internal::CaptureStdout();
    auto server = lexin::local_api::LocalServer::start(
        {std::make_shared<lexin::testing::ScriptedAppHandle>(), nullptr}, {.ports = ports, .allowed_origins = {}});
    const std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(server) << server.error();
    EXPECT_EQ((*server)->port(), ports[2]);
    const std::string skipped_first = "[HTTP] Port " + std::to_string(ports[0]) + " is in use, trying next...\n";
    const std::string skipped_second = "[HTTP] Port " + std::to_string(ports[1]) + " is in use, trying next...\n";
    EXPECT_THAT(log, HasSubstr("[HTTP] start_server called\n[HTTP] State created\n[HTTP] CORS configured\n"
                               "[HTTP] Router configured\n" +
                               skipped_first + skipped_second + "[HTTP] Server starting on port " +
                               std::to_string(ports[2]) + "\n"));
    EXPECT_EQ(round_trip(ports[2], request_text("GET", "/api/ping", {})).status, 200);
}

// Were ports shared between listeners, a second copy of the program would
// bind the same port and take half of the first one's connections.
TEST(LocalServerPorts, ASecondServerMovesToTheNextPort) {
    HeldPorts held(2);
    held.release(0);
    held.release(1);
    const lexin::local_api::ServerState state{std::make_shared<lexin::testing::ScriptedAppHandle>(), nullptr};
    auto first = lexin::local_api::LocalServer::start(state, {.ports = held.ports(), .allowed_origins = {}});
    auto second = lexin::local_api::LocalServer::start(state, {.ports = held.ports(), .allowed_origins = {}});
    ASSERT_TRUE(first && second);
    EXPECT_EQ((*first)->port(), held.ports()[0]);
    EXPECT_EQ((*second)->port(), held.ports()[1]);
}

// The server ends each exchange with Connection: close, so its side of the
// connection lingers in TIME_WAIT; the port still counts as free.
TEST(LocalServerPorts, APortWhoseLastConnectionIsClosingIsFree) {
    HeldPorts held(1);
    held.release(0);
    const lexin::local_api::ServerState state{std::make_shared<lexin::testing::ScriptedAppHandle>(), nullptr};
    const lexin::local_api::LocalServerOptions options{.ports = held.ports(), .allowed_origins = {}};
    {
        auto first = lexin::local_api::LocalServer::start(state, options);
        ASSERT_TRUE(first) << first.error();
        EXPECT_EQ(round_trip(held.ports()[0], request_text("GET", "/api/ping", {})).status, 200);
    }
    auto again = lexin::local_api::LocalServer::start(state, options);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ((*again)->port(), held.ports()[0]);
}

TEST(LocalServerPorts, NoFreePortIsAnError) {
    HeldPorts held(2);
    auto server = lexin::local_api::LocalServer::start(
        {std::make_shared<lexin::testing::ScriptedAppHandle>(), nullptr}, {.ports = held.ports(), .allowed_origins = {}});
    ASSERT_FALSE(server);
    EXPECT_EQ(server.error(), "All ports in the group are occupied");
}

// The only test on the program's own ports: another copy of the program or
// a parallel test run may hold some of them, so any port of the group will do.
TEST(LocalServerPorts, TheProgramsGroupIs19080To19085) {
    EXPECT_EQ(lexin::local_api::port_group(), (std::vector<std::uint16_t>{19080, 19081, 19082, 19083, 19084, 19085}));
    auto server = lexin::local_api::LocalServer::start({std::make_shared<lexin::testing::ScriptedAppHandle>(), nullptr},
                                                       {});
    if (!server) GTEST_SKIP() << "every port of the group is taken here: " << server.error();
    EXPECT_GE((*server)->port(), 19080);
    EXPECT_LE((*server)->port(), 19085);
    const HttpAnswer answer = round_trip((*server)->port(), request_text("GET", "/api/ping", {"Host: localhost:" + std::to_string((*server)->port())}));
    EXPECT_EQ(answer.status, 200);
}

TEST(LocalServerAccess, OnlyRequestsNamingThisServerAreServed) {
    TestServer server;
    const std::string port = std::to_string(server.port());
    const std::string other_port = std::to_string(server.port() + 1);
    struct Case {
        std::vector<std::string> headers;
        int status;
    };
    const Case cases[] = {
        {{"Host: 127.0.0.1:" + port}, 200},
        {{"Host: localhost:" + port}, 200},
        {{"Host: LocalHost:" + port}, 200},
        {{"Host: evil.example:" + port}, 403},
        {{"Host: 127.0.0.1"}, 403},
        {{"Host: localhost:" + other_port}, 403},
        {{"Host: 127.0.0.1.evil.example:" + port}, 403},
        {{"Host: 127.0.0.1:" + port, "Host: evil.example:" + port}, 403},
    };
    for (const Case& c : cases) {
        const HttpAnswer answer = round_trip(server.port(), request_text("GET", "/api/ping", c.headers));
        EXPECT_EQ(answer.status, c.status) << ::testing::PrintToString(c.headers);
    }
    // An HTTP/1.0 tool may send no Host at all.
    EXPECT_EQ(round_trip(server.port(), "GET /api/ping HTTP/1.0\r\n\r\n").status, 200);

    const HttpAnswer rebound = round_trip(
        server.port(), request_text("POST", "/api/debug/emit-progress",
                                    {"Host: evil.example:" + port, "Content-Type: application/json"}, "[1,2]"));
    EXPECT_EQ(rebound.status, 403);
    EXPECT_TRUE(server.events().empty());
}

TEST(LocalServerAccess, PagesOfOtherOriginsAreRefused) {
    TestServer server;
    const HttpAnswer post = server.post_json("/api/debug/emit-progress", "[1,2]", {"Origin: https://example.com"});
    EXPECT_EQ(post.status, 403);
    EXPECT_FALSE(post.has_header("access-control-allow-origin"));
    EXPECT_EQ(server.get("/api/ping", {"Origin: https://example.com"}).status, 403);
    EXPECT_EQ(server.get("/api/ping", {"Origin: null"}).status, 403);
    const HttpAnswer preflight = server.send(
        "OPTIONS", "/api/debug/emit-progress",
        {"Origin: https://example.com", "Access-Control-Request-Method: POST", "Access-Control-Request-Headers: content-type"});
    EXPECT_EQ(preflight.status, 403);
    EXPECT_FALSE(preflight.has_header("access-control-allow-methods"));
    EXPECT_TRUE(server.events().empty());
}

TEST(LocalServerAccess, AnAllowedOriginIsNamedAndItsPreflightsAnswered) {
    const std::string origin = "http://127.0.0.1:5173";
    TestServer server({origin});
    const HttpAnswer preflight = server.send(
        "OPTIONS", "/api/debug/emit-progress",
        {"Origin: " + origin, "Access-Control-Request-Method: POST", "Access-Control-Request-Headers: content-type"});
    EXPECT_EQ(preflight.status, 200);
    EXPECT_EQ(preflight.body, "");
    EXPECT_EQ(preflight.header("access-control-allow-origin"), origin);
    EXPECT_EQ(preflight.header("access-control-allow-methods"), "GET,POST,OPTIONS");
    EXPECT_EQ(preflight.header("access-control-allow-headers"), "content-type");
    EXPECT_EQ(preflight.header("vary"), vary);
    EXPECT_TRUE(server.events().empty());

    const HttpAnswer post = server.post_json("/api/debug/emit-progress", "[1,2]", {"Origin: " + origin});
    EXPECT_EQ(post.status, 200);
    EXPECT_EQ(post.header("access-control-allow-origin"), origin);
    EXPECT_FALSE(post.has_header("access-control-allow-credentials"));
    EXPECT_EQ(server.get("/api/ping", {"Origin: http://127.0.0.1:5174"}).status, 403);
}

TEST(LocalServer, AFailingHandlerAnswersAGeneric500) {
    TestServer server;
    server.fail_events_with("secret detail of the failure");
    const HttpAnswer answer = server.post_json("/api/debug/emit-progress", "[1,2]");
    EXPECT_EQ(answer.status, 500);
    EXPECT_THAT(answer.body, Not(HasSubstr("secret")));
    for (const auto& [name, value] : answer.headers) EXPECT_THAT(value, Not(HasSubstr("secret"))) << name;
    EXPECT_EQ(server.get("/api/ping").status, 200);
}

// Sixteen clients trickling their requests (a header line, or a byte of a
// declared body, every two seconds, so never silent for the idle time) hold
// up nothing: a ping meanwhile is answered while they still hang, and each of
// them is cut off long before it could finish, as a request must arrive whole
// within 5 s.
TEST(LocalServer, SlowClientsNeitherSilenceThePingNorHoldOnForLong) {
    TestServer server;
    const std::vector<std::string> header_lines(20, "X-Slow: 1\r\n");
    const std::vector<std::string> body_bytes(20, "x");
    std::vector<std::unique_ptr<SlowClient>> slow;
    for (int i = 0; i < 16; ++i) {
        if (i % 2 == 0) {
            slow.push_back(std::make_unique<SlowClient>(
                server.port(), "GET /api/ping HTTP/1.1\r\n" + server.host_header() + "\r\n", header_lines));
        } else {
            slow.push_back(std::make_unique<SlowClient>(
                server.port(),
                "POST /api/getsingleFilebyfilename HTTP/1.1\r\n" + server.host_header() +
                    "\r\nContent-Type: application/json\r\nContent-Length: 20\r\n\r\n",
                body_bytes));
        }
    }
    EXPECT_EQ(server.get("/api/ping").status, 200);
    for (const auto& client : slow) EXPECT_FALSE(client->cut_off()) << "the ping was answered while they hang";
    for (const auto& client : slow) {
        client->wait();
        EXPECT_TRUE(client->cut_off());
    }
    EXPECT_EQ(server.get("/api/ping").status, 200);
}

// Waiting for a request's bytes is the event loop's work: hundreds of clients
// that each send a byte of a request's head every 50 ms hold no thread, so a
// ping meanwhile is answered within a second every time, also while they are
// cut off and connect again.
TEST(LocalServer, HundredsOfDrippingClientsNeverHoldUpThePing) {
    using namespace std::chrono_literals;
    TestServer server;
    DrippingClients dripping(server.port(), 256, 50ms,
                                   "GET /api/ping HTTP/1.1\r\n" + server.host_header() + "\r\nX-Drip: ");
    ASSERT_TRUE(dripping.wait_until_all_started());
    // Beyond the 5 s a request has to arrive whole, so the first of them are cut off meanwhile.
    for (int i = 0; i < 14; ++i) {
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(server.get("/api/ping").status, 200) << "ping " << i;
        const auto took = std::chrono::steady_clock::now() - asked;
        EXPECT_LT(took, 1s) << "ping " << i << " took "
                            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        std::this_thread::sleep_until(asked + 500ms);
    }
    EXPECT_GT(dripping.cut_offs(), 0u);
}

// A request's 5 s count from its first byte, not from the connection or the
// end of the last answer; a client that keeps sending within them never
// stretches them.
TEST(LocalServer, ARequestHasFiveSecondsFromItsFirstByte) {
    using namespace std::chrono_literals;
    TestServer server;
    const int client = lexin::testing::connect_to(server.port());
    ASSERT_GE(client, 0);
    std::this_thread::sleep_for(3s);  // idle, within the idle time-out
    const std::string start = "GET /api/ping HTTP/1.1\r\n" + server.host_header() + "\r\nX-Drip: ";
    const auto first_byte = std::chrono::steady_clock::now();
    ASSERT_EQ(::send(client, start.data(), start.size(), MSG_NOSIGNAL), static_cast<ssize_t>(start.size()));
    // A byte every 50 ms until the server ends the connection (a guard of 30 s).
    pollfd entry{client, POLLIN, 0};
    while (std::chrono::steady_clock::now() - first_byte < 30s && ::poll(&entry, 1, 50) == 0)
        ASSERT_EQ(::send(client, "x", 1, MSG_NOSIGNAL), 1);
    const auto lasted = std::chrono::steady_clock::now() - first_byte;
    ::close(client);
    EXPECT_GE(lasted, 5s);
    EXPECT_LT(lasted, 7s);
}

// A local program that opens connections by the hundred and says nothing on
// them, or only the start of a request, takes neither the program's file
// descriptors, which its pictures and database need, nor the API from other
// clients: the server holds a bounded number of connections, and beyond them
// lets the one that has waited longest for its request go at once instead of
// at the end of the idle time or the request's time limit.
TEST(LocalServer, AFloodOfStalledConnectionsIsBoundedAndThePingStillAnswered) {
    const std::vector<std::string> starts = {
        "",                                                       // nothing at all
        "GET /api/ping HTTP/1.1\r\n",                             // headers that never end
        "POST /api/ping HTTP/1.1\r\nContent-Length: 9\r\n\r\n{",  // a body that never comes
    };
    for (const std::string& start : starts) {
        TestServer server;
        const std::size_t before = open_sockets();
        const std::size_t flood = 3 * lexin::local_api::max_connections;
        const StalledConnections stalled(server.port(), flood, start);
        EXPECT_LE(open_sockets() - before - flood, lexin::local_api::max_connections + 1)
            << "the server's own ends of the flood, the one accepted while it waits for room included; " << start;
        EXPECT_EQ(server.get("/api/ping").status, 200) << start;
    }
}

// An answer goes out as two writes, its head and its body. The server's end
// of a connection sends each at once, so that on a kept-alive connection the
// body never waits for the client's delayed acknowledgement of the head.
TEST(LocalServer, AConnectionsAnswersAreSentWithoutDelay) {
    TestServer server;
    const int client = lexin::testing::connect_to(server.port());
    ASSERT_GE(client, 0);
    const std::string ping = "GET /api/ping HTTP/1.1\r\n" + server.host_header() + "\r\n\r\n";
    ASSERT_EQ(::send(client, ping.data(), ping.size(), MSG_NOSIGNAL), static_cast<ssize_t>(ping.size()));
    char answer[512];
    ASSERT_GT(::recv(client, answer, sizeof answer, 0), 0) << "the connection is served and stays open";
    const auto ends = connection_ends(server.port());
    const auto served = ends.find(port_of(client, ::getsockname));
    ASSERT_NE(served, ends.end());
    int no_delay = 0;
    socklen_t length = sizeof no_delay;
    ASSERT_EQ(::getsockopt(served->second, IPPROTO_TCP, TCP_NODELAY, &no_delay, &length), 0);
    EXPECT_NE(no_delay, 0);
    ::close(client);
}

// Requests waiting for a worker hold no place a fresh client needs: with
// every worker held up (here by the database lock, as a large folder or a
// long language switch would) and more connections waiting for one than the
// server keeps, a ping from another client takes the place of the one that
// has waited longest and is answered by the server's own thread.
TEST(LocalServer, RequestsWaitingForAWorkerKeepNoFreshClientsPingWaiting) {
    TestServer server;
    const std::string lookup =
        request_text("POST", "/api/getsingleFilebyfilename", {server.host_header(), "Content-Type: application/json"},
                     R"(["picture.jpg"])");
    std::optional<StalledConnections> flood;
    {
        auto held = server.database()->lock();
        flood.emplace(server.port(), 150, lookup);
        // Every request of the flood the server still keeps has been read whole.
        wait_for_the_server(server.port(), flood->local_ports(), [](int end) { return unread_bytes(end) == 0; });
        expect_every_ping_answered(server, 20);
    }
    expect_every_ping_answered(server, 1);
}

// Answers a client does not take hold no place either: 150 connections that
// each ask for a lookup of a 60 KB name, which the answer echoes, and never
// read it, leave a fresh client's pings answered.
TEST(LocalServer, AnswersNotTakenKeepNoFreshClientsPingWaiting) {
    TestServer server;
    const std::string lookup =
        request_text("POST", "/api/getsingleFilebyfilename", {server.host_header(), "Content-Type: application/json"},
                     Json::array({std::string(60 * 1024, 'n')}).dump());
    const StalledConnections flood(server.port(), 150, lookup, {.receive_buffer = 1024, .segment_size = 88});
    // The server has begun an answer on every connection it still keeps.
    wait_for_the_server(server.port(), flood.local_ports(), [](int end) { return unsent_bytes(end) > 0; });
    expect_every_ping_answered(server, 20);
}

// Invalid UTF-8 makes a body that is not JSON, wherever it sits: in a member
// a route reads, in one it passes over, or in a member's name.
TEST(LocalServer, InvalidUtf8IsRefusedAsNotJsonWhereverItSits) {
    TestServer server;
    struct Case {
        const char* path;
        std::string body;
    };
    const Case cases[] = {
        {"/api/getsingleFilebyfilename", "{\"filename\":\"a\xff.jpg\"}"},
        {"/api/getsingleFilebyfilename", "[\"\xc3\x28.jpg\"]"},
        {"/api/getsingleFilebyfilename", "{\"filename\":\"a.jpg\",\"note\":\"\xed\xa0\x80\"}"},
        {"/api/getsingleFilebyfilename", "{\"\xfe\":1,\"filename\":\"a.jpg\"}"},
        {"/api/debug/emit-progress", "{\"processed\":3,\"total\":4,\"note\":[\"\xc0\xaf\"]}"},
        {"/api/debug/get-files", "{\"folder_path\":\"/tmp/\xe4\xbe\"}"},
    };
    for (const Case& c : cases) {
        const HttpAnswer answer = server.post_json(c.path, c.body);
        EXPECT_EQ(answer.status, 400) << c.path << " " << c.body;
        EXPECT_THAT(answer.body, HasSubstr("not valid JSON")) << c.body;
    }
    EXPECT_TRUE(server.events().empty());
    EXPECT_EQ(server.post_json("/api/getsingleFilebyfilename", "{\"filename\":\"\xe4\xbe\x8b.jpg\"}").status, 200);
}

// A request whose framing is in doubt is refused unread and its connection
// ends, so that nothing of it is taken for a request of its own: two
// different lengths, a length beside chunks, or a header name with a blank
// before its colon, which would otherwise pass for no Host at all.
TEST(LocalServer, AMessageWhoseHeadersAreInDoubtIsRefusedAndItsConnectionEnds) {
    TestServer server;
    const std::string smuggled = "GET /api/ping HTTP/1.1\r\n" + server.host_header() + "\r\n\r\n";
    const std::string emit = "POST /api/debug/emit-progress HTTP/1.1\r\nContent-Type: application/json\r\n";
    struct Case {
        std::string request;
        int status;
    };
    const Case cases[] = {
        {emit + server.host_header() + "\r\nContent-Length: 5\r\nContent-Length: " +
             std::to_string(5 + smuggled.size()) + "\r\n\r\n[1,2]" + smuggled,
         400},
        {emit + server.host_header() + "\r\nContent-Length: " + std::to_string(5 + smuggled.size()) +
             "\r\nContent-Length: 5\r\n\r\n[1,2]" + smuggled,
         400},
        {emit + server.host_header() + "\r\nContent-Length: " + std::to_string(10 + smuggled.size()) +
             "\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n[1,2]\r\n0\r\n\r\n" + smuggled,
         400},
        {"GET /api/ping HTTP/1.1\r\nHost : evil.example\r\n\r\n" + smuggled, 400},
        {"GET /api/ping HTTP/1.1\r\n" + server.host_header() + "\r\nX-Name\t: 1\r\n\r\n" + smuggled, 400},
        // The same length twice is one length.
        {emit + server.host_header() + "\r\nContent-Length: 5\r\nContent-Length: 5\r\nConnection: close\r\n\r\n[1,2]",
         200},
    };
    for (const Case& c : cases) {
        const HttpAnswer answer = round_trip(server.port(), c.request);
        EXPECT_EQ(answer.status, c.status) << c.request;
        if (c.status != 400) continue;
        EXPECT_EQ(answer.header("connection"), "close") << c.request;
        EXPECT_THAT(answer.body, Not(HasSubstr("HTTP/1.1"))) << c.request;
    }
    EXPECT_EQ(server.events().size(), 1u);
}

}  // namespace
