/*
 * Runs the job on the calling thread and logs whatever it throws instead of passing it on.
 */
#include "runtime/contained_job.hpp"

#include <exception>
#include <string>

#include "runtime/log.hpp"

namespace lexin::runtime {

void run_contained(const std::function<void()>& job, std::string_view what) {
    try {
        job();
    } catch (const std::exception& e) {
        log::error(std::string(what) + " failed: " + e.what());
    } catch (...) {
        // Something not derived from std::exception carries no what() text to add.
        log::error(std::string(what) + " failed");
    }
}

}  // namespace lexin::runtime
