/*
 * One mutex, built on the first call, is handed to callers by reference.
 */
#include "files/file_service_lock.hpp"

namespace lexin {

FileServiceMutex& file_service_lock() {
    static FileServiceMutex lock;
    return lock;
}

}  // namespace lexin
