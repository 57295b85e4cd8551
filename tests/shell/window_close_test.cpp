// One close of the window during a batch, as a user makes it: signs in on the
// page against the services' stand-ins, opens the folder given, selects every
// picture and starts the batch screen, writes "batch started" and closes the
// window when a line comes on standard input; then ends as the program ends,
// waiting for its charges. window_close_test.py runs it at many moments of
// the batch and counts the changed pictures against the charges.
// Usage: window_close_test ARTIFACT_FOLDER PICTURE_FOLDER
#include <poll.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "account/account_endpoint.hpp"
#include "account/orderly_end.hpp"
#include "json/json_text.hpp"
#include "shell/shell.hpp"
#include "shell/web_files/web_files.hpp"
#include "window_driver.hpp"

namespace {

using lexin::json::Json;
using lexin::testing::check;
using lexin::testing::run_page_script;
using lexin::testing::spin_until;

std::filesystem::path pictures;

bool page_holds(WebKitWebView* view, const std::string& expression) {
    return spin_until([&] { return run_page_script(view, "return Boolean(" + expression + ");") == Json(true); },
                      30000);
}

void run_page(WebKitWebView* view, const std::string& body) { run_page_script(view, body + " return true;"); }

bool input_waiting() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0;
}

void batch_then_close(lexin::shell::Shell& shell, const std::filesystem::path&, const std::filesystem::path&) {
    WebKitWebView* view = shell.view;
    check(page_holds(view, "getComputedStyle(document.getElementById('login')).display !== 'none'"),
          "the sign-in card shows");
    run_page(view, "$('#email').val('demo@example.com'); $('#password').val('demo'); $('#loginButton').click();");
    check(page_holds(view,
                     "document.getElementById('login').style.display === 'none' && "
                     "document.getElementById('isOverdueHidden').value === '0'"),
          "signed in");
    // The demo user stored the Getty style; the normal one is asked for.
    run_page(view, "$('#gettyornormal2').click();");
    check(page_holds(view, "document.getElementById('method').value === '0'"), "normal mode");
    run_page(view, "$('#openFolder').click();");
    check(lexin::testing::choose_in_folder_picker(pictures), "the folder picker opens");
    check(page_holds(view,
                     "document.getElementById('workingDirectory').textContent !== '' && "
                     "document.getElementById('fullscreen-gif').style.display === 'none'"),
          "the folder is listed");
    run_page(view, "$('#selectall').click();");
    check(page_holds(view, "Number(document.getElementById('selectnumber').textContent) > 0"),
          "every picture selected");
    run_page(view, "$('#getkeywords_batch').click();");
    check(page_holds(view, "getComputedStyle(document.getElementById('batch_result_panel')).display !== 'none'"),
          "the batch screen shows");
    run_page(view, "$('#startbatch').click();");
    std::printf("batch started\n");
    spin_until(input_waiting, 120000);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ARTIFACT_FOLDER PICTURE_FOLDER\n", argv[0]);
        return 2;
    }
    pictures = argv[2];
    lexin::account::account_endpoint();  // the stand-ins' origin, read once as the program does
    const int status = lexin::testing::run_window_test(
        2, argv, {&lexin::webfiles::answer_page_request, nullptr, batch_then_close, 150});
    // As the program ends once its window has closed.
    lexin::account::end_account_client();
    std::fflush(nullptr);
    std::_Exit(status);
}
