#pragma once

#include <functional>
#include <future>
#include <memory>

namespace lexin::shell {

// Runs `job` on the main thread's event loop: at once when called there,
// otherwise as soon as the loop is idle. Callable from any thread.
void run_on_main(std::function<void()> job);

bool on_main_thread();

// Starts `start` on the main thread and blocks the calling worker until the
// main thread hands `done` a result (a dialog answers later, from its
// response signal). Never call it from the main thread.
template <class T>
T wait_for_main(std::function<void(std::function<void(T)> done)> start) {
    auto result = std::make_shared<std::promise<T>>();
    auto answer = result->get_future();
    run_on_main([result, start = std::move(start)] {
        start([result](T value) { result->set_value(std::move(value)); });
    });
    return answer.get();
}

}  // namespace lexin::shell
