#include "files/file_service_lock.hpp"

namespace lexin {

runtime::FifoMutex& file_service_lock() {
    static runtime::FifoMutex lock;
    return lock;
}

}  // namespace lexin
