// Drives the real shell in a window on a virtual display: the page's script
// interface, the schemes, the navigation rules and the window's size limits.
// Prints one line per check and exits non-zero when any fails.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <future>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "csp_hash.hpp"
#include "json/json_text.hpp"
#include "shell/shell.hpp"
#include "shell/web_files/content_security_policy.hpp"
#include "shell/web_files/web_files.hpp"
#include "window_driver.hpp"

namespace {

using lexin::json::Json;
using lexin::testing::check;
using lexin::testing::click;
using lexin::testing::find_dialog;
using lexin::testing::write_tiny_png;
using lexin::testing::run_page_script;
using lexin::testing::save_window_png;
using lexin::testing::spin_until;
namespace fs = std::filesystem;

// What the program's own dialogs for the page's alert and confirm showed:
// title, text and button labels, one line each.
std::vector<std::string> script_dialogs_seen;

// Stands in for the user: presses the last button (确定) of every dialog of
// the program's own that is open. Runs from the main loop while the page waits.
gboolean answer_program_dialogs(gpointer window) {
    // GTK hands over a new list of the toplevel windows but not the windows themselves, so
    // g_list_free below releases the list alone.
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        if (!GTK_IS_MESSAGE_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data))) continue;
        GtkDialog* dialog = GTK_DIALOG(item->data);
        // A dialog counts as the program's own when its title equals that of the main window
        // passed as the timer's data. An untitled one is skipped first, as std::string must not be
        // built from null.
        const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
        if (!title || std::string(title) != gtk_window_get_title(GTK_WINDOW(window))) continue;
        char* text = nullptr;
        // g_object_get returns a copy of the string, which has to be given back with g_free once
        // it is in `seen`.
        g_object_get(dialog, "text", &text, nullptr);
        std::string seen = std::string(title) + " | " + (text ? text : "");
        g_free(text);
        // Buttons are found by response id, counted up from 0 until an id has none. With [取消] [确定]
        // the ids 0 and 1 answer and 2 does not, so `last` ends at 1; a lone [确定] leaves it at 0.
        int last = -1;
        for (GtkWidget* button; (button = gtk_dialog_get_widget_for_response(dialog, last + 1)) != nullptr; ++last)
            seen += std::string(" [") + gtk_button_get_label(GTK_BUTTON(button)) + "]";
        // Noted before the response goes out, so the list keeps the order in which the dialogs
        // were met; run_checks compares it as a whole. A dialog still visible at the next tick
        // would be noted a second time.
        script_dialogs_seen.push_back(seen);
        gtk_dialog_response(dialog, last);
    }
    g_list_free(windows);
    // Keeps the timer alive for the next dialog; run_checks ends it with g_source_remove.
    return G_SOURCE_CONTINUE;
}


// A test page with one inline script whose hash the policy lists and one
// whose text differs from it by one character.
const std::string allowed_script = "window.allowedRan = true;";
// Sets a flag of its own, so the suite can tell which of the two scripts ran.
const std::string changed_script = "window.changedRan = true;";
// The links lie at fixed places so that run_checks can click them by coordinates: they cover y 0
// to 40 and 60 to 100, and the clicks go to x 50, y 20 and 80. The image sets handlerRan from both
// onload and onerror, so an inline handler that is allowed shows up whether or not the picture
// decodes. Both script strings must be defined above this one, since globals of a file are
// initialised in order.
const std::string test_page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script>" + allowed_script +
                              "</script><script>" + changed_script +
                              "</script></head><body>"
                              "<a href=\"https://example.com/_blank\" target=\"_blank\" style=\"position:fixed;"
                              "left:0;top:0;width:200px;height:40px;display:block\">new window</a>"
                              "<a href=\"https://example.com/self\" style=\"position:fixed;left:0;top:60px;"
                              "width:200px;height:40px;display:block\">same window</a><img src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\" "
                              "onerror=\"window.handlerRan = true\" onload=\"window.handlerRan = true\">"
                              "<iframe id=\"child\" src=\"app://localhost/shell-test-child.html\"></iframe></body></html>";

// Puts two test pages in front of the program's own page handler: these paths are answered here
// and the rest goes to answer_page_request, so the real start page is still served as usual.
lexin::webfiles::WebResponse answer(std::string_view path, std::string_view origin) {
    if (path == "/shell-test.html" || path == "/shell-test-child.html") {
        lexin::webfiles::WebResponse response;
        response.media_type = "text/html";
        response.content_type = "text/html; charset=utf-8";
        // The policy is built by the program's own function, but the hash in it comes from
        // OpenSSL. It lists allowed_script alone, so changed_script has to be blocked for its
        // check to pass.
        response.headers = {{"Access-Control-Allow-Origin", std::string(origin)},
                            {"Content-Security-Policy",
                             lexin::webfiles::content_security_policy_with({lexin::testing::sha256_source(allowed_script)})}};
        response.body = path == "/shell-test.html" ? test_page : "<!DOCTYPE html><p>child</p>";
        return response;
    }
    return lexin::webfiles::answer_page_request(path, origin);
}

// Answers whether loading ended in time, not whether it succeeded: a failed load also stops being
// "loading".
bool load_page(WebKitWebView* view, const std::string& uri) {
    webkit_web_view_load_uri(view, uri.c_str());
    // A condition that never holds makes this a plain pause with the main loop running. It gives
    // the load time to begin, so the next wait does not take the state before it for the end.
    spin_until([] { return false; }, 50);
    return spin_until([&] { return !webkit_web_view_is_loading(view); }, 15000);
}

// The body of an async function: it awaits and returns one object, which run_checks reads key by
// key. settle turns a rejection into { ok: false, error }, so a refused call is recorded instead
// of ending the script. The @...@ markers must be replaced by string literals before it runs.
// Waiting for the event takes at most 100 x 50 ms, and the attempts to navigate come last, with a
// pause before location is read, so that a navigation wrongly let through has time to show.
const char* suite = R"JS(
const api = window.__LEXIN__;
const results = {};
const settle = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

results.interface = typeof api === 'object' && Object.isFrozen(api);
results.version = await settle(api.invoke('get_app_version'));
results.refusal = await settle(api.invoke('load_from_sqlite', {}));
results.unknown = await settle(api.invoke('no_such_command', {}));
results.execute = await settle(api.call('shell', 'execute', { program: 'sh' }));
results.fs_read = await settle(api.call('fs', 'read_file', { path: '/etc/hostname' }));
results.open_file_url = await settle(api.open('file:///etc/passwd'));

let received = null;
const unlisten = await api.listen('processing-progress', (event) => { received = event; });
for (let i = 0; i < 100 && !received; ++i) await sleep(50);
unlisten();
results.event = received;

results.allowed_inline = window.allowedRan === true;
results.changed_inline = window.changedRan === true;
results.inline_handler = window.handlerRan === true;
results.eval_allowed = eval('1 + 1') === 2;
window.alert('已保存');
results.alert_returned = true;
const answer = window.confirm('继续？');
results.confirm_is_promise = answer instanceof Promise;
results.confirm_answer = await answer;

const child = document.getElementById('child').contentWindow;
results.child_interface = typeof child.__LEXIN__;
results.child_raw_call = await settle(child.webkit.messageHandlers.lexin.postMessage(
    JSON.stringify({ kind: 'invoke', cmd: 'get_app_version', args: {} })).then((text) => JSON.parse(text)));

// Malformed messages, straight to the channel and through the interface; a
// normal call afterwards still answers.
const raw = (text) => settle(window.webkit.messageHandlers.lexin.postMessage(text).then((t) => JSON.parse(t)));
results.malformed = [await raw('{"key":1}'), await raw('[1]'), await raw('not json'), await raw(42),
                     await raw('['.repeat(100000) + ']'.repeat(100000))];
let deep = [];
for (let i = 0; i < 1000; ++i) deep = [deep];
results.malformed.push(await settle(api.call('event', 'unlisten', { id: 'x' })),
                       await settle(api.call('event', 'listen', 5)),
                       await settle(api.call('shell', 'open', { url: 7 })),
                       await settle(api.invoke('get_iptc', { filePaths: deep })));
results.after_malformed = await settle(api.invoke('get_app_version'));

const loads = (src) => new Promise((resolve) => {
  const img = new Image();
  img.onload = () => resolve('loaded');
  img.onerror = () => resolve('refused');
  img.src = src;
});
results.picture = await loads(api.convertFileSrc(@PICTURE@));
results.picture_named_with_escape = await loads(api.convertFileSrc(@ODD_PICTURE@));
results.text_file = await loads(api.convertFileSrc(@TEXT_FILE@));
results.folder_named_png = await loads(api.convertFileSrc(@FOLDER_PNG@));

results.open_https = await settle(api.open('https://example.com/opened'));
window.open('https://example.com/', '_blank');
location.href = 'https://example.com/';
await sleep(500);
results.location = location.href;
return results;
)JS";

// Asks from a worker thread, as a command does, and answers the dialog on
// the main thread as the user would.
template <class Ask, class Answer>
auto ask_and_answer(Ask ask, const std::string& title, Answer answer) {
    // The request must not run on this thread: it waits for an answer that this thread gives while
    // it keeps the main loop turning. launch::async forces a real thread where the default policy
    // could defer the call until get().
    auto asked = std::async(std::launch::async, ask);
    GtkWidget* dialog = nullptr;
    // The condition also stores what it finds, so `dialog` stays null when none appears in time,
    // and the answer is then skipped.
    spin_until([&] { return (dialog = find_dialog(title)) != nullptr; }, 5000);
    if (dialog) answer(dialog);
    // Polls with a zero wait while the main loop goes on, as closing the dialog and passing its
    // answer back may still need this thread.
    spin_until([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000);
    // Fetches the answer, or rethrows here what the request threw on its thread.
    return asked.get();
}

// The steps build on each other. The first picker accepts `scratch`, the cancelled one must leave
// that as it is, and the save panels are then expected to start in `scratch` and afterwards
// wherever the previous panel saved.
void check_dialogs(lexin::shell::Shell& shell, const fs::path& scratch) {
    lexin::AppHandle& app = *shell.app;
    auto folder = ask_and_answer([&] { return app.pick_folder("选择文件夹"); }, "选择文件夹", [&](GtkWidget* dialog) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), scratch.c_str());
        // The chooser loads a folder asynchronously; accepting at once could answer with the
        // folder it showed before.
        spin_until([] { return false; }, 300);
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    });
    check(folder == scratch.string(), "the folder picker answers the chosen folder", folder.value_or("nothing"));
    auto cancelled = ask_and_answer([&] { return app.pick_folder("选择文件夹"); }, "选择文件夹", [](GtkWidget* dialog) {
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    });
    check(!cancelled, "a cancelled folder picker answers nothing");
    // Title, suggested file name and file filter. The name matters below, where accepting without
    // typing must give `scratch`/export.csv.
    lexin::SavePanel panel{"保存 CSV", "export.csv", {{"CSV 文件", {"csv"}}}};
    // The save panel starts beside the opened pictures, then where the last export went.
    fs::create_directories(scratch / "exports");
    std::vector<std::string> start_folders;
    // Each pass notes where the panel starts before moving it. Pass one should start in `scratch`
    // and saves in exports; pass two should therefore start in exports and saves in `scratch`,
    // which gives the two start folders compared below.
    for (const fs::path& save_in : {scratch / "exports", scratch}) {
        ask_and_answer([&] { return app.pick_save_path(panel); }, "保存 CSV", [&](GtkWidget* dialog) {
            char* folder = nullptr;  // known once the chooser has loaded it
            spin_until([&] { return (folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog))); },
                       5000);
            // A folder that never became known is noted as an empty string, so the comparison
            // fails with readable output. g_free accepts null.
            start_folders.push_back(folder ? folder : "");
            g_free(folder);
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), save_in.c_str());
            spin_until([] { return false; }, 300);
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        });
    }
    check(start_folders == std::vector<std::string>{scratch.string(), (scratch / "exports").string()},
          "the save panel starts in the pictures' folder, then in the last export's", Json(start_folders).dump());
    // Nothing is typed into the name field, so the file name in the answer can only be the panel's
    // default.
    auto saved = ask_and_answer([&] { return app.pick_save_path(panel); }, "保存 CSV", [&](GtkWidget* dialog) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), scratch.c_str());
        spin_until([] { return false; }, 300);
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    });
    check(saved == (scratch / "export.csv").string(), "the save panel answers the path with the default name",
          saved.value_or("nothing"));
    // The response id is the button's index in the list, the same numbering answer_program_dialogs
    // relies on: 0 is 取消 and 1 is 确定.
    int pressed = ask_and_answer([&] { return app.show_message({"提示", "继续？", {"取消", "确定"}}); }, "提示",
                                 [](GtkWidget* dialog) { gtk_dialog_response(GTK_DIALOG(dialog), 1); });
    check(pressed == 1, "the message box answers the pressed button", std::to_string(pressed));
}

// A file that does not exist gives an empty list, not an error. The wait for the browser's notes
// relies on this, since opened.txt appears with the first URL.
std::vector<std::string> read_lines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The default browser of the test: a script that notes each URL it is given.
void install_test_browser(const fs::path& scratch) {
    const fs::path script = scratch / "browser.sh";
    // `>>` adds a line per start of the script, so URLs from separate launches pile up in one
    // file, and the quotes around $1 keep a URL with special characters whole. The temporary
    // stream closes at the end of the statement, so the script is complete before it is made
    // executable.
    std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> \"" << (scratch / "opened.txt").string() << "\"\n";
    fs::permissions(script, fs::perms::owner_all);
    fs::create_directories(scratch / "apps" / "applications");
    // GLib looks for desktop entries in the "applications" folder of each data directory. %u
    // passes a single URL, and MimeType declares the entry able to open both http and https.
    std::ofstream(scratch / "apps" / "applications" / "lexin-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    fs::create_directories(scratch / "config");
    // Declaring a scheme only makes an application a candidate; this list makes it the default for
    // both.
    std::ofstream(scratch / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=lexin-test-browser.desktop\n"
           "x-scheme-handler/http=lexin-test-browser.desktop\n";
    // The test's folder comes first so that its entry is found, and the system's folders stay
    // behind it because GTK and WebKit look up shared data there. GLib remembers these directories
    // once it has read them, so both variables must be set before that.
    setenv("XDG_DATA_DIRS", ((scratch / "apps").string() + ":/usr/local/share:/usr/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
}

// Thousands of calls, answered and refused, each reply text of its own. Each
// round ends with calls carrying megabytes of text and garbage made on the
// page, so the collectors of both processes run between rounds: every reply
// must arrive whole, and the program must live through it.
void check_reply_stress(WebKitWebView* view) {
    // One round of 300 calls, a third of each kind. The unknown names carry round and index, as in
    // no_such_command_3_8, so a reply handed to the wrong call is noticed. The four padded calls
    // carry 1 MiB of text each and are awaited one after another. The script returns how many of
    // the 300 answers were right.
    const char* round = R"JS(
const api = window.__LEXIN__;
const settle = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
const calls = [];
for (let i = 0; i < 300; ++i) {
  const name = 'no_such_command_' + round + '_' + i;
  if (i % 3 === 0) calls.push(settle(api.invoke('get_app_version')).then((r) => r.ok && r.value === '1.0.9'));
  else if (i % 3 === 1) calls.push(settle(api.invoke('load_from_sqlite', {})).then((r) => !r.ok && typeof r.error === 'string'));
  else calls.push(settle(api.invoke(name)).then((r) => !r.ok && r.error === 'Command ' + name + ' not found'));
}
const answers = await Promise.all(calls);
for (let i = 0; i < 4; ++i) await settle(api.invoke('no_such_command', { padding: String(i).repeat(1 << 20) }));
let garbage = [];
for (let i = 0; i < 100000; ++i) garbage.push({ i, text: 'garbage ' + i });
garbage = null;
return answers.filter((right) => right).length;
)JS";
    int right = 0;
    constexpr int rounds = 10;
    for (int i = 0; i < rounds; ++i) {
        // `round` is declared in front of the script, which uses it in its command names.
        const Json answered = run_page_script(view, "const round = " + std::to_string(i) + ";" + round);
        // A round whose script failed gives no integer and adds nothing, so the total falls short
        // and the check reports it.
        if (answered.is_number_integer()) right += answered.get<int>();
    }
    // All 10 x 300 = 3000 replies must be right; a single lost or mixed-up one fails the check.
    check(right == rounds * 300, "thousands of replies arrive whole", std::to_string(right) + " of " +
                                                                        std::to_string(rounds * 300));
}

// A picture changed on disk shows as it is now once the list draws it again,
// not as the web view saw it first.
void check_changed_picture_shows_anew(WebKitWebView* view, const fs::path& scratch) {
    const fs::path picture = scratch / "changing.png";
    write_tiny_png(picture);
    // The same script, and so the same address, is used for both loads: a copy kept by the web
    // view would answer "loaded" again. dump() turns the path into a quoted and escaped string
    // literal for the script.
    const std::string load = "return await new Promise((done) => { const img = new Image(); "
                             "img.onload = () => done('loaded'); img.onerror = () => done('failed'); "
                             "img.src = window.__LEXIN__.convertFileSrc(" + Json(picture.string()).dump() + "); });";
    const Json before = run_page_script(view, load);
    // Opening for output cuts the file to zero bytes, and the temporary closes it at once, before
    // the second load.
    std::ofstream{picture};  // emptied: no longer a picture
    const Json after = run_page_script(view, load);
    // The first load must succeed, or the failure of the second would prove nothing about the
    // change.
    check(before == "loaded" && after == "failed", "a picture changed on disk is read again",
          before.dump() + " then " + after.dump());
}

// The most memory this process has held so far, in MiB.
long peak_memory_mib() {
    rusage usage{};
    // Linux gives ru_maxrss in KiB, hence the division. It is a high-water mark that never falls,
    // so callers compare two readings.
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// A photographer's pictures run to tens of megabytes, and a page shows up to a
// hundred: a picture goes to the web view as it reads, never whole through
// this process's memory.
void check_large_picture_streams(WebKitWebView* view, const fs::path& scratch) {
    const fs::path picture = scratch / "large.jpg";
    constexpr long size_mib = 24;
    // Creates the file, since resize_file works only on one that exists.
    std::ofstream{picture};
    fs::resize_file(picture, std::uintmax_t{size_mib} << 20);  // sparse: reads as zeros, takes no disk
    // Taken right before the load, so that what earlier checks used is not counted.
    const long before = peak_memory_mib();
    const Json shown = run_page_script(view, "return await new Promise((done) => { const img = new Image(); "
                                             "img.onload = () => done('loaded'); img.onerror = () => done('failed'); "
                                             "img.src = window.__LEXIN__.convertFileSrc(" +
                                                 Json(picture.string()).dump() + "); });");
    const long grown = peak_memory_mib() - before;
    // "failed" is the expected result, since 24 MiB of zeros are no picture. The growth must stay
    // below 12 MiB, half the file: holding the whole file in newly claimed memory would exceed
    // that.
    check(shown == "failed" && grown < size_mib / 2, "a large picture is served without being held in memory",
          shown.dump() + ", grew by " + std::to_string(grown) + " MiB");
}

// A select's drop-down is a list that WebKit sizes as if every row were as
// tall as one it measures: the rows of the page-size selector, with Chinese
// text and without, must be equally tall, or its last row ("100") is cut.
void check_list_rows_are_equally_tall(GtkWindow* window) {
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    for (const char* label : {"请选择显示数量", "10(FHD横屏)", "20(4K横屏)", "50", "100"})
        gtk_list_store_insert_with_values(store, nullptr, -1, 0, label, -1);
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    // The view holds its own reference to the model, so giving up this one leaves `store` valid
    // until the popup, and the view in it, is destroyed.
    g_object_unref(store);
    GtkTreeViewColumn* column =
        gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(), "text", 0, nullptr);
    gtk_tree_view_append_column(GTK_TREE_VIEW(list), column);
    // The popup is never shown. It is there because a widget must sit in a toplevel window before
    // it can be realized, and only then is it measured.
    GtkWidget* popup = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_transient_for(GTK_WINDOW(popup), window);
    gtk_container_add(GTK_CONTAINER(popup), list);
    gtk_widget_realize(list);
    std::vector<int> heights;
    GtkTreeIter row;
    for (bool more = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(store), &row); more;
         more = gtk_tree_model_iter_next(GTK_TREE_MODEL(store), &row)) {
        // Loads this row's text into the shared cell renderer; without it the size below would not
        // be that of this row.
        gtk_tree_view_column_cell_set_cell_data(column, GTK_TREE_MODEL(store), &row, FALSE, FALSE);
        int height = 0;
        gtk_tree_view_column_cell_get_size(column, nullptr, nullptr, nullptr, nullptr, &height);
        heights.push_back(height);
    }
    gtk_widget_destroy(popup);
    std::string seen;
    for (int height : heights) seen += std::to_string(height) + " ";
    // The count is tested first, so front() is not called on an empty list. All five heights
    // equalling the first means they all equal each other.
    check(heights.size() == 5 && std::ranges::count(heights, heights.front()) == 5,
          "the rows of a drop-down list are equally tall, with Chinese text or without", seen);
}

// Replaces every occurrence and goes on searching behind the inserted value, so a value that
// contains the marker is not replaced again. The marker must not be empty, as an empty one is
// found everywhere and the loop would not end.
void replace_all(std::string& text, const std::string& marker, const std::string& value) {
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
        text.replace(at, marker.size(), value);
}

// Works in a fixed order: the start page and the window first, then the test page with the clicks
// and the suite, and at the end the checks that still need that page open. The suite's results are
// gathered in one run and judged afterwards.
void run_checks(lexin::shell::Shell& shell, const fs::path& artifacts, const fs::path& scratch) {
    WebKitWebView* view = shell.view;
    // The real start page, as the program shows it.
    Json start = run_page_script(view, "return await window.__LEXIN__.invoke('get_app_version');");
    check(start == Json("1.0.9"), "get_app_version from the start page", start.dump());
    // Runs while the real start page is loaded, before the test page takes its place.
    check_reply_stress(view);

    int width = 0, height = 0;
    gtk_window_get_size(shell.window, &width, &height);
    check(width == 1650 && height == 1000, "window opens at 1650 x 1000",
          std::to_string(width) + " x " + std::to_string(height));
    int x = 0, y = 0;
    gtk_window_get_position(shell.window, &x, &y);  // the virtual screen is 1920 x 1200
    // Centred means (1920 - 1650) / 2 = 135 across and (1200 - 1000) / 2 = 100 down. The
    // tolerances leave room for small shifts in placement.
    check(std::abs(x - 135) <= 40 && std::abs(y - 100) <= 60, "window opens centred",
          std::to_string(x) + ", " + std::to_string(y));
    check(std::string(gtk_window_get_title(shell.window)) == "Lexin Harbour", "window title");
    check(!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)), "no web inspector");
    const fs::path screenshot = artifacts / "shell-window.png";
    check(save_window_png(shell.window, screenshot), "screenshot saved", screenshot.string());
    // Asks for less than the minimum on both axes; the pause lets the request take effect, or be
    // refused, before the size is read.
    gtk_window_resize(shell.window, 800, 600);
    spin_until([] { return false; }, 300);
    gtk_window_get_size(shell.window, &width, &height);
    check(width >= 1650 && height >= 1000, "window cannot shrink below 1650 x 1000",
          std::to_string(width) + " x " + std::to_string(height));
    gtk_window_resize(shell.window, 1700, 1050);
    spin_until([] { return false; }, 300);
    gtk_window_get_size(shell.window, &width, &height);
    check(width == 1700 && height == 1050, "window can grow", std::to_string(width) + " x " + std::to_string(height));
    check_list_rows_are_equally_tall(shell.window);

    // Must be running before the suite, because alert holds up the page's script until its dialog
    // is answered.
    const guint answerer = g_timeout_add(20, answer_program_dialogs, shell.window);
    check(load_page(view, "app://localhost/shell-test.html"), "test page loads");
    write_tiny_png(scratch / "pic.png");
    // The name holds a space, Chinese text and a literal %41. Decoding the address twice would
    // turn %41 into A and look for a file that is not there.
    write_tiny_png(scratch / "图 100%41.png");
    std::ofstream(scratch / "notes.txt") << "not a picture";
    // A folder with a picture's ending shows that the name alone is not enough to be served.
    fs::create_directories(scratch / "folder.png");
    std::string body = suite;
    // dump() brings the quotes and escapes, so each marker becomes a complete string literal in
    // the script.
    replace_all(body, "@PICTURE@", Json((scratch / "pic.png").string()).dump());
    replace_all(body, "@ODD_PICTURE@", Json((scratch / "图 100%41.png").string()).dump());
    replace_all(body, "@TEXT_FILE@", Json((scratch / "notes.txt").string()).dump());
    replace_all(body, "@FOLDER_PNG@", Json((scratch / "folder.png").string()).dump());

    // The user clicks both links.
    for (int y : {20, 80}) {
        // Clicks the middle of each link. Neither may leave the test page, as the suite runs on it
        // next.
        click(GTK_WIDGET(view), 50, y);
        spin_until([] { return false; }, 300);
    }

    // Events come from a thread that is neither the main thread nor a command's.
    std::atomic<bool> stop{false};
    // Sends the event again and again because the suite registers its listener at a moment unknown
    // here; a single event could pass before anyone listens.
    std::thread emitter([&] {
        while (!stop) {
            shell.app->emit("processing-progress", Json{{"processed", 1}, {"progress", 50}, {"total", 2}});
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const Json r = run_page_script(view, body);
    // The thread is stopped and joined before any return below: destroying a thread that is still
    // joinable ends the program, and this one uses `stop` and `shell` by reference.
    stop = true;
    emitter.join();
    g_source_remove(answerer);
    std::printf("%s\n", r.dump().c_str());
    // The checks below read the keys of a finished run, so a script that broke off is reported
    // once and the rest is left out.
    if (!r.is_object() || r.contains("script_error")) {
        check(false, "the test script runs", r.dump());
        return;
    }

    // The default passed to value() is the failing answer: false where true is wanted, true where
    // false is wanted. A key missing from the results thus fails its check.
    check(r.value("interface", false), "the page finds a frozen __LEXIN__");
    check(r["version"] == Json{{"ok", true}, {"value", "1.0.9"}}, "invoke resolves with the value", r["version"].dump());
    const Json& refusal = r["refusal"];
    // The type of `error` is tested before its text is taken, so an answer of another kind fails
    // the check instead of throwing.
    check(refusal.value("ok", true) == false && refusal["error"].is_string() &&
              refusal["error"].get<std::string>().starts_with("invalid args `page` for command `load_from_sqlite`"),
          "a failing command rejects with its plain text", refusal.dump());
    check(r["unknown"] == Json{{"ok", false}, {"error", "Command no_such_command not found"}},
          "an unknown command rejects with its name", r["unknown"].dump());
    check(r["execute"].value("ok", true) == false, "shell execute is not reachable", r["execute"].dump());
    check(r["fs_read"].value("ok", true) == false, "the file-system plug-in is not reachable", r["fs_read"].dump());
    check(r["open_file_url"].value("ok", true) == false, "the opener refuses a file URL", r["open_file_url"].dump());
    const Json& event = r["event"];
    check(event.is_object() && event.value("event", "") == "processing-progress" &&
              event["payload"] == Json{{"processed", 1}, {"progress", 50}, {"total", 2}},
          "an event from another thread reaches the listener", event.dump());
    check(r.value("allowed_inline", false), "an inline script whose hash is listed runs");
    check(!r.value("changed_inline", true), "a changed inline script does not run");
    check(!r.value("inline_handler", true), "an inline event handler does not run");
    check(r.value("eval_allowed", false), "eval is allowed");
    check(r.value("confirm_is_promise", false), "confirm answers through a promise");
    check(r["confirm_answer"] == true, "confirm resolves the dialog's answer", r["confirm_answer"].dump());
    // The whole list is compared, so an extra dialog, a missing one or another order fails too.
    // alert has one button and confirm two, the last of which was pressed.
    check(r.value("alert_returned", false) &&
              script_dialogs_seen == std::vector<std::string>{"Lexin Harbour | 已保存 [确定]",
                                                              "Lexin Harbour | 继续？ [取消] [确定]"},
          "alert and confirm show as the program's own dialogs", Json(script_dialogs_seen).dump());
    check(r["child_interface"] == "undefined", "a subframe gets no script interface", r["child_interface"].dump());
    // Two layers: the outer ok says that the channel delivered a reply, the inner one is the
    // program's answer, which must be a refusal.
    check(r["child_raw_call"].value("ok", false) && r["child_raw_call"]["value"].value("ok", true) == false,
          "a message without the run key is refused", r["child_raw_call"].dump());
    // Five messages went straight to the channel and four through the interface; a count other
    // than nine means that some were never tried.
    bool all_refused = r["malformed"].is_array() && r["malformed"].size() == 9;
    // A raw '[1]' settles as { ok: true, value: { ok: false, error } }, so the refusal is in its
    // value; a rejected interface call is { ok: false, error } itself.
    for (const Json& reply : r["malformed"]) {
        // Straight to the channel the reply is the envelope; through the interface the call rejects.
        const Json& refusal = reply.value("ok", true) && reply["value"].is_object() ? reply["value"] : reply;
        all_refused = all_refused && refusal.value("ok", true) == false && refusal["error"].is_string();
    }
    check(all_refused, "malformed bridge messages are refused", r["malformed"].dump());
    check(r["after_malformed"] == Json{{"ok", true}, {"value", "1.0.9"}},
          "after malformed messages a normal call still answers", r["after_malformed"].dump());
    check(r["picture"] == "loaded", "asset:// serves a picture", r["picture"].dump());
    check(r["picture_named_with_escape"] == "loaded", "asset:// decodes a picture's path exactly once",
          r["picture_named_with_escape"].dump());
    check(r["text_file"] == "refused", "asset:// refuses a text file", r["text_file"].dump());
    check(r["folder_named_png"] == "refused", "asset:// refuses a folder", r["folder_named_png"].dump());
    // This and the next check load pictures through __LEXIN__, so they need the test page, which
    // is still open because the suite's navigation was refused.
    check_large_picture_streams(view, scratch);
    check_changed_picture_shows_anew(view, scratch);
    check(r["open_https"] == Json{{"ok", true}, {"value", nullptr}}, "the opener accepts an https address",
          r["open_https"].dump());
    const fs::path opened = scratch / "opened.txt";
    // The browser script runs in processes of its own, so its lines come late and in no fixed
    // order. Wait until three are there, then sort them for the comparison.
    spin_until([&] { return read_lines(opened).size() >= 3; }, 5000);
    auto urls = read_lines(opened);
    std::sort(urls.begin(), urls.end());
    check(urls == std::vector<std::string>{"https://example.com/_blank", "https://example.com/opened",
                                           "https://example.com/self"},
          "links and open() go to the default browser", Json(urls).dump());
    check(r["location"] == "app://localhost/shell-test.html", "navigation away from the app is refused",
          r["location"].dump());
    // Asks the web view itself as well, since the value above is what the page's script saw. The
    // address can be null, so it is tested before use.
    const char* uri = webkit_web_view_get_uri(view);
    check(uri && std::string(uri) == "app://localhost/shell-test.html", "the window still shows the app",
          uri ? uri : "none");
    // Comes after the timer that answers the program's dialogs is gone, so these dialogs are
    // answered by check_dialogs alone.
    check_dialogs(shell, scratch);
}

}  // namespace

// Hands the test's parts to the shared window driver as callbacks: the page handler, the setup of
// the browser and the checks. The process exits with whatever the driver returns.
int main(int argc, char** argv) {
    // ctest ends it at 90 s.
    return lexin::testing::run_window_test(argc, argv, {&answer, install_test_browser, run_checks, 80});
}
