#include "shell/app_main.hpp"

int main() { return lexin::shell::app_main(); }
