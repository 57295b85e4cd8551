/*
 * Makes the one shared FileService on first call; its initialiser returns no error, so the cell's
 * fatal branch is not taken.
 */
#include "services/file_service.hpp"

#include "runtime/once_cell.hpp"

namespace lexin {

const std::shared_ptr<runtime::Locked<FileService>>& file_service() {
    static runtime::OnceCell<FileService> cell;
    return cell.get([]() -> std::expected<FileService, std::string> { return FileService{}; });
}

}  // namespace lexin
