#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "account/api_service.hpp"
#include "account_fixtures.hpp"
#include "runtime/locked.hpp"
#include "stand_ins.hpp"

namespace lexin::account {
namespace {

using json::Json;
using testing::captured_output;

class AccountHttpTest : public ::testing::Test {
protected:
    ApiService service() {
        auto made = make_api_service(AccountEndpoint{stand_ins.origin(), stand_ins.ca()});
        EXPECT_TRUE(made) << (made ? "" : made.error());
        return std::move(*made);
    }
    HttpRequest balance_request(const ApiService& api) {
        return set_json_body(auth_headers(api, "POST", api.base_url + "/api/client_getbalance"),
                             Json{{"version", "1.0.9"}});
    }
    // Clears the record after reading, so the next call again expects exactly one request. If none
    // arrived it returns an empty object, so the caller's lookups still work after the failed
    // check.
    Json only_request() {
        Json all = stand_ins.requests();
        EXPECT_EQ(all.size(), 1u) << all.dump();
        stand_ins.clear();
        return all.empty() ? Json::object() : all[0];
    }

    testing::StandIns stand_ins;
};

TEST_F(AccountHttpTest, SendsExactlyTheBuiltRequest) {
    ApiService api = service();
    ASSERT_TRUE(api.client->send(balance_request(api)));
    Json sent = only_request();
    EXPECT_EQ(sent["method"], "POST");
    EXPECT_EQ(sent["path"], "/api/client_getbalance");
    EXPECT_EQ(sent["body"], R"({"version":"1.0.9"})");
    EXPECT_EQ(sent["headers"]["content-type"], "application/json") << "one Content-Type, not a list";
    EXPECT_EQ(sent["headers"]["user-agent"], account_user_agent);
    EXPECT_FALSE(sent["headers"].contains("authorization"));
    // An Expect header would ask the server for an interim answer before the body is sent.
    EXPECT_FALSE(sent["headers"].contains("expect"));

    captured_output([&] { set_auth_token(api, "CANARY-token"); });
    ASSERT_TRUE(api.client->send(balance_request(api)));
    EXPECT_EQ(only_request()["headers"]["authorization"], "Bearer CANARY-token");

    // A POST without a body of its own carries the JSON type and nothing else.
    ASSERT_TRUE(api.client->send(add_json_content_type(
        start_request("POST", api.base_url + "/api/client_getsetting_latestclientversion"))));
    Json bare = only_request();
    EXPECT_EQ(bare["body"], "");
    EXPECT_EQ(bare["headers"]["content-type"], "application/json");
    EXPECT_FALSE(bare["headers"].contains("authorization"));
}

// The caller has to judge the status itself: send returns the 500 together with its body
// unchanged.
TEST_F(AccountHttpTest, AnHttpErrorStatusIsAnAnswerLikeAnyOther) {
    ApiService api = service();
    stand_ins.script(Json{{"path", "/api/client_getbalance"}, {"status", 500},
                          {"body", R"({"status":200,"message":"ok","data":null})"}});
    auto reply = api.client->send(balance_request(api));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->status, 500);
    EXPECT_EQ(reply->body, R"({"status":200,"message":"ok","data":null})");
}

TEST_F(AccountHttpTest, ConnectionsAreReused) {
    ApiService api = service();
    ASSERT_TRUE(api.client->send(balance_request(api)));
    auto second = api.client->send(balance_request(api));
    ASSERT_TRUE(second);
    // Counts the connections opened for this one request; 0 means that the first request's
    // connection was still there and was used.
    EXPECT_EQ(second->new_connections, 0);
}

TEST_F(AccountHttpTest, TransportFaultsAreErrorsThatNameTheUrl) {
    ApiService api = service();
    // The first fault drops the connection without an answer; the second, below, cuts the body
    // after it has begun. A partial body must come back as an error and not as a short reply.
    stand_ins.script(Json{{"path", "/api/client_getbalance"}, {"close", true}});
    auto closed = api.client->send(balance_request(api));
    ASSERT_FALSE(closed);
    EXPECT_TRUE(closed.error().starts_with("error sending request for url (" + api.base_url + "/api/client_getbalance)"))
        << closed.error();
    stand_ins.script(Json{{"path", "/api/client_getbalance"}, {"body", R"({"status":200,"message":"ok"})"},
                          {"truncate", 5}});
    EXPECT_FALSE(api.client->send(balance_request(api)));
    // Empties the record, so the check at the end speaks only of the refused request.
    stand_ins.clear();
    // The line feed makes the builder store an error in the request. Send returns it with a
    // "builder error" prefix, which tells it apart from faults on the network.
    auto refused = api.client->send(add_authorization_header(start_request("GET", api.base_url + "/x"), "a\nb"));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("builder error for url")) << refused.error();
    EXPECT_TRUE(stand_ins.requests().empty()) << "a refused header never reaches the wire";
}

// A reply is read up to 1 MiB, a hundred times what any answer of these
// services holds: a batch has up to a hundred requests out at once, and the
// JSON of one reply takes some thirty times its size in memory once read, so
// a service answering with huge bodies must not be able to use up the machine.
TEST_F(AccountHttpTest, AReplyOfMoreThanOneMebibyteIsRefused) {
    ApiService api = service();
    // 1 << 20 is 1048576 bytes. A body of exactly that size is still accepted and one byte more is
    // refused, which pins the boundary from both sides.
    const std::size_t limit = 1 << 20;
    stand_ins.script(Json{{"path", "/api/client_getbalance"}, {"body", std::string(limit, ' ')}});
    auto whole = api.client->send(balance_request(api));
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(whole->body.size(), limit);
    stand_ins.script(Json{{"path", "/api/client_getbalance"}, {"body", std::string(limit + 1, ' ')}});
    auto larger = api.client->send(balance_request(api));
    ASSERT_FALSE(larger);
    EXPECT_TRUE(larger.error().ends_with("reply body larger than 1 MiB")) << larger.error();
}

TEST_F(AccountHttpTest, ARedirectIsAnErrorAndIsNotFollowed) {
    ApiService api = service();
    const std::string elsewhere = api.base_url + "/elsewhere";
    struct Case {
        int status;
        std::optional<std::string> location;
        std::string said;
    };
    // The error names the target when the reply has a Location and leaves that part out when it
    // has none. The two statuses with a target are both refused, though HTTP treats the method
    // differently when they are followed.
    const Case cases[] = {
        {302, elsewhere, "the service answered with a redirect (HTTP 302) to " + elsewhere + ", which is not followed"},
        {307, elsewhere, "the service answered with a redirect (HTTP 307) to " + elsewhere + ", which is not followed"},
        {301, std::nullopt, "the service answered with a redirect (HTTP 301), which is not followed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Json script{{"path", "/api/client_getbalance"}, {"status", c.status}, {"body", ""}};
        if (c.location) script["location"] = *c.location;
        stand_ins.script(script);
        auto reply = api.client->send(balance_request(api));
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), "error sending request for url (" + api.base_url + "/api/client_getbalance): " + c.said);
        // Expects a single recorded request, so a call to /elsewhere would fail here even if its
        // answer were thrown away.
        EXPECT_EQ(only_request()["path"], "/api/client_getbalance");
    }
}

TEST_F(AccountHttpTest, ThreadsSendAtOnceAndKeepTheirConnections) {
    ApiService api = service();
    constexpr int threads = 6;
    constexpr int rounds = 5;
    // One element for each thread, so the threads add up their counts without a lock; the sum is
    // taken only after all have been joined.
    std::vector<long> connections(threads, 0);
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t) {
        senders.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round) {
                auto reply = api.client->send(balance_request(api));
                // Ends only this thread's rounds on a failure, not the test; the total of requests
                // then comes out short as well.
                ASSERT_TRUE(reply) << reply.error();
                connections[t] += reply->new_connections;
            }
        });
    }
    for (auto& sender : senders) sender.join();
    long opened = 0;
    for (long count : connections) opened += count;
    // 6 threads with 5 rounds each make 30 requests, and all must arrive. Without any reuse they
    // would open 30 connections too.
    EXPECT_EQ(stand_ins.requests().size(), static_cast<std::size_t>(threads * rounds));
    // The stand-ins drop a connection idle for a second, which a loaded
    // machine may reach between two rounds: some reuse, not a count.
    EXPECT_LT(opened, threads * rounds) << "kept connections are used again";
}

TEST(HttpClientTest, AnExtraCaFileWithoutCertificatesIsAnErrorAtTheStart) {
    const auto folder = std::filesystem::temp_directory_path() / ("lexin-ca-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string fifo = (folder / "fifo.pem").string();
    // A reader opening a FIFO normally blocks until someone opens it for writing, and this test
    // never does, so a client that waited would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string text = (folder / "text.pem").string();
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // client reads it.
    std::ofstream(text) << "no certificate here\n";
    // A FIFO is refused at once, not waited on for a writer.
    for (const std::string& path : {std::string("/nonexistent/ca.pem"), fifo, text}) {
        SCOPED_TRACE(path);
        HttpClientSettings settings;
        settings.extra_ca_file = path;
        auto client = HttpClient::create(settings);
        // The error has to come from create, so a wrong setting shows up before the first request
        // instead of with it.
        ASSERT_FALSE(client);
        EXPECT_EQ(client.error(), "cannot read the CA file " + path);
    }
    std::filesystem::remove_all(folder);
}

TEST_F(AccountHttpTest, AnUntrustedCertificateIsRefused) {
    auto made = make_api_service(AccountEndpoint{stand_ins.origin(), std::nullopt});
    ASSERT_TRUE(made);
    auto reply = made->client->send(balance_request(*made));
    ASSERT_FALSE(reply);
    EXPECT_NE(reply.error().find("certificate"), std::string::npos) << reply.error();
    EXPECT_TRUE(stand_ins.requests().empty());
}

TEST_F(AccountHttpTest, AWholeRequestEndsAtTheTimeLimit) {
    HttpClientSettings settings;
    // A tenth of the 3000 ms that the reply is held back, so the limit is reached well before an
    // answer could arrive, even on a slow machine.
    settings.time_limit = std::chrono::milliseconds(300);
    settings.extra_ca_file = stand_ins.ca();
    auto client = HttpClient::create(settings);
    ASSERT_TRUE(client);
    stand_ins.script(Json{{"path", "/api/client_getbalance"}, {"delay_ms", 3000}});
    auto reply = (*client)->send(start_request("POST", stand_ins.origin() + "/api/client_getbalance"));
    ASSERT_FALSE(reply);
    EXPECT_NE(reply.error().find("Timeout was reached"), std::string::npos) << reply.error();
}

TEST_F(AccountHttpTest, CallsUnderTheServiceCellGoOutOneAtATime) {
    // The generation paths are the ones whose overlap the stand-ins count.
    runtime::Locked<ApiService> cell(service());
    // The delay keeps each request open for 150 ms, so calls let through together would overlap
    // and push the peak above 1.
    for (int i = 0; i < 4; ++i) stand_ins.script(Json{{"path", "/normal"}, {"delay_ms", 150}, {"body", "{}"}});
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&] {
            // The guard lives to the end of the lambda and so covers the whole send, reply
            // included. Letting go of it before the send would allow the requests to overlap, as
            // they may in the test with unlocked threads.
            auto api = cell.lock();
            EXPECT_TRUE(api->client->send(start_request("POST", api->base_url + "/normal")));
        });
    }
    for (auto& caller : callers) caller.join();
    const Json stats = stand_ins.stats();
    EXPECT_EQ(stats["generation_requests"], 4);
    EXPECT_EQ(stats["generation_peak_in_flight"], 1);
}

}  // namespace
}  // namespace lexin::account
