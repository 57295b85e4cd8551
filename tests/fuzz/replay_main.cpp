// Runs a fuzz target once on every file of the folders or files given, so
// the seed corpus replays as an ordinary test under the sanitizers. As with
// libFuzzer, -timeout=N fails the replay when one input takes more than N
// seconds of CPU time: an input that stalls the code is a fault like a crash.
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The input being replayed, for the message of an expired time limit.
char g_current[4096] = "";

extern "C" void on_time_limit(int) {
  constexpr std::string_view kMessage = "replay: input ran past its time limit: ";
  (void)!write(STDERR_FILENO, kMessage.data(), kMessage.size());
  (void)!write(STDERR_FILENO, g_current, std::strlen(g_current));
  (void)!write(STDERR_FILENO, "\n", 1);
  _exit(70);
}

// Arms (seconds > 0) or disarms (0) the limit on CPU time.
void set_time_limit(long seconds) {
  itimerval timer{};
  timer.it_value.tv_sec = seconds;
  setitimer(ITIMER_PROF, &timer, nullptr);
}

void replay(const std::filesystem::path& file, long time_limit) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::snprintf(g_current, sizeof g_current, "%s", file.c_str());
  set_time_limit(time_limit);
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  set_time_limit(0);
}

}  // namespace

int main(int argc, char** argv) {
  long time_limit = 0;
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg.starts_with("-timeout=")) {
      time_limit = std::strtol(argv[i] + 9, nullptr, 10);
    } else {
      inputs.emplace_back(arg);
    }
  }
  if (time_limit > 0) std::signal(SIGPROF, on_time_limit);
  std::size_t count = 0;
  for (const std::filesystem::path& path : inputs) {
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::directory_iterator(path)) {
        if (entry.is_regular_file()) {
          replay(entry.path(), time_limit);
          ++count;
        }
      }
    } else {
      replay(path, time_limit);
      ++count;
    }
  }
  std::printf("replayed %zu inputs\n", count);
  return count == 0 ? 1 : 0;
}
