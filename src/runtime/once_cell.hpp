#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/fatal.hpp"
#include "runtime/locked.hpp"

namespace lexin::runtime {

// A process-wide cell: empty at start, made on first use by exactly one
// initialiser, then kept for the whole run. Its value is a shared handle to
// the record behind a FIFO mutex. A failing initialiser ends the process with
// its message; a cell is never left half-made.
template <class T, class Mutex = FifoMutex>
class OnceCell {
public:
    using Handle = std::shared_ptr<Locked<T, Mutex>>;

    template <class Init>  // Init: () -> std::expected<T, std::string>
    const Handle& get(Init&& init) {
        std::call_once(once_, [&] {
            std::expected<T, std::string> made = init();
            if (!made) fatal(made.error());
            value_ = std::make_shared<Locked<T, Mutex>>(std::move(*made));
        });
        return value_;
    }

private:
    std::once_flag once_;
    Handle value_;
};

}  // namespace lexin::runtime
