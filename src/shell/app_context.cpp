/*
 * Fills the shell's description of the program from constants and takes over the given page
 * answerer; the window title copies the product name, which must therefore be set first.
 */
#include "shell/app_context.hpp"

#include "commands/app_version.hpp"
#include "settings/data_dir.hpp"

namespace lexin::shell {

AppContext build_app_context(PageAnswer answer_page) {
    AppContext context;
    context.identifier = app_identifier;
    context.product_name = "Lexin Harbour";
    context.version = app_version;
    context.description = "给图片库图片添加关键词标题";
    context.window.title = context.product_name;
    context.answer_page = std::move(answer_page);
    return context;
}

}  // namespace lexin::shell
