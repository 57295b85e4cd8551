/*
 * Calls bound_allocator before app_main, whose result becomes the exit status.
 */
#include "runtime/allocator_bounds.hpp"
#include "shell/app_main.hpp"

int main() {
    lexin::runtime::bound_allocator();
    return lexin::shell::app_main();
}
