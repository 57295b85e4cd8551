// Loopback TLS stand-ins for the maker's account and generation services, for
// tests and the demo. Usage:
//   fake-services [--demo] [--latency-ms N] [--users FILE] [--state FILE]
// --state keeps the demo state (accounts, balances, tokens) in FILE across
// runs: read from it when it exists, written on every change.
// The first line on standard output is "origin=https://127.0.0.1:PORT ca=PATH";
// it serves until standard input ends or SIGTERM/SIGINT arrives, then removes
// its temporary folder and exits 0.
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "demo_state.hpp"
#include "generation_answers.hpp"
#include "stand_in_server.hpp"
#include "throwaway_tls.hpp"

namespace {

namespace fs = std::filesystem;
using namespace fake_services;

struct Options {
    bool demo = false;
    std::optional<int> latency_ms;
    fs::path users = fs::path(LEXIN_FAKE_SERVICES_DIR) / "users.json";
    std::optional<fs::path> state;
};

std::optional<Options> read_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--demo") {
            options.demo = true;
        } else if (argument == "--latency-ms" && i + 1 < argc) {
            char* end = nullptr;
            long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 0 || value > 600000) return std::nullopt;
            options.latency_ms = static_cast<int>(value);
        } else if (argument == "--users" && i + 1 < argc) {
            options.users = argv[++i];
        } else if (argument == "--state" && i + 1 < argc) {
            options.state = argv[++i];
        } else {
            return std::nullopt;
        }
    }
    return options;
}

std::optional<fs::path> make_temporary_folder() {
    fs::path pattern = fs::temp_directory_path() / "lexin-fake-services-XXXXXX";
    std::string text = pattern.string();
    if (::mkdtemp(text.data()) == nullptr) return std::nullopt;
    return fs::path(text);
}

// The end of standard input asks for the same orderly stop as a signal.
void stop_at_end_of_input() {
    std::thread([] {
        char buffer[256];
        while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
        }
        ::kill(::getpid(), SIGTERM);
    }).detach();
}

int fail(const std::string& message) {
    std::fprintf(stderr, "fake-services: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    auto options = read_options(argc, argv);
    if (!options) return fail("usage: fake-services [--demo] [--latency-ms N] [--users FILE] [--state FILE]");

    // Every thread inherits the blocked set, so the signals reach only sigwait below.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the server

    const bool state_kept = options->state && fs::exists(*options->state);
    auto state = DemoState::load(state_kept ? *options->state : options->users);
    if (!state) return fail(state.error());
    if (options->state) {
        if (auto kept = state->keep_in(*options->state); !kept) return fail(kept.error());
    }
    auto answers = AnswerBook::load(fs::path(LEXIN_FAKE_SERVICES_DIR) / "answers.json");
    if (!answers) return fail(answers.error());
    auto tls = make_throwaway_tls();
    if (!tls) return fail(tls.error());
    auto folder = make_temporary_folder();
    if (!folder) return fail("cannot make a temporary folder");
    const fs::path ca_file = *folder / "ca.pem";
    if (auto written = write_ca_pem(*tls, ca_file); !written) {
        fs::remove_all(*folder);
        return fail(written.error());
    }

    // With --demo answers take a realistic while unless told otherwise.
    const int latency = options->latency_ms.value_or(options->demo ? 1200 : 0);
    StandInServer server(*tls, std::move(*state), std::move(*answers),
                         {options->demo, std::chrono::milliseconds(latency)});
    const int port = server.bind();
    if (port <= 0) {
        fs::remove_all(*folder);
        return fail("cannot listen on 127.0.0.1");
    }
    std::thread serving([&server] { server.serve(); });
    server.wait_until_serving();
    std::printf("origin=https://127.0.0.1:%d ca=%s\n", port, ca_file.c_str());
    std::fflush(stdout);

    stop_at_end_of_input();
    int received = 0;
    sigwait(&stop_signals, &received);
    server.stop();
    serving.join();
    std::error_code ignored;
    fs::remove_all(*folder, ignored);
    return 0;
}
