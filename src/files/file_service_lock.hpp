#pragma once

#include "runtime/lock_order.hpp"

namespace lexin {

using FileServiceMutex = runtime::RankedMutex<runtime::LockRank::file_service>;

// The file-service lock: it serialises the write check and the reading of a
// picture for the generation service, and each SHA-1 rename, so neither ever
// meets a rename half done. Taken after the database lock, never before it.
FileServiceMutex& file_service_lock();

}  // namespace lexin
