#include "runtime/allocator_arenas.hpp"
#include "shell/app_main.hpp"

int main() {
    lexin::runtime::bound_allocator_arenas();
    return lexin::shell::app_main();
}
