#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <httplib.h>

#include "answer.hpp"
#include "demo_state.hpp"
#include "generation_answers.hpp"
#include "generation_stats.hpp"
#include "request_log.hpp"
#include "script_queue.hpp"
#include "throwaway_tls.hpp"

namespace fake_services {

struct ServerOptions {
    bool demo = false;
    std::chrono::milliseconds generation_latency{0};
};

// The account and generation stand-ins behind one TLS origin on 127.0.0.1,
// with the control routes (/__requests, /__script, /__stats, /__state).
class StandInServer {
public:
    StandInServer(const ThrowawayTls& tls, DemoState state, AnswerBook answers, ServerOptions options);

    // Binds a free port on 127.0.0.1; gives the port, or -1.
    int bind();
    // Serves until stop(); blocks.
    void serve();
    // Returns once serve() accepts connections (or has ended): a stop that
    // came earlier would not reach the accept loop.
    void wait_until_serving() const;
    // Ends serve() and wakes every answer that is waiting out a delay.
    void stop();

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    void control(const httplib::Request& request, httplib::Response& response);
    Answer service_answer(const httplib::Request& request);
    // Whether a script may name this answer for this path.
    bool is_known_answer(const std::string& path, const std::string& name) const;
    Answer scripted_answer(const ScriptedAnswer& script, const httplib::Request& request);
    void wait_out(std::chrono::milliseconds delay);

    httplib::SSLServer server_;
    int listening_socket_ = -1;
    DemoState state_;
    AnswerBook answers_;
    ServerOptions options_;
    RequestLog requests_;
    ScriptQueue scripts_;
    GenerationStats stats_;
    std::mutex stop_mutex_;
    std::condition_variable stop_signal_;
    bool stopping_ = false;
    std::atomic<bool> serve_ended_ = false;
};

}  // namespace fake_services
