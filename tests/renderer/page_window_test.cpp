// Loads the real page in the real window on a virtual display: the loader,
// the bridge against the real dispatcher, the start screen, the message box,
// Chinese text drawn with real glyphs, and a tour of every screen. Saves a
// screenshot of each screen to the artifacts folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "shell/shell.hpp"
#include "shell/web_files/web_files.hpp"
#include "window_driver.hpp"

namespace {

using lexin::json::Json;
namespace fs = std::filesystem;

// The body runs inside an async function, since it uses await and return at its top level. It
// polls every 50 ms for at most 200 rounds, about ten seconds, until the version text is filled in
// and the loading panel is hidden. It then reports what it finds either way, so a page that never
// gets ready fails the comparisons in check_page instead of hanging here.
const char* start_screen = R"JS(
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const version = () => document.getElementById('login_verson').textContent;
const known = () => document.getElementById('loading').style.display === 'none';
for (let i = 0; i < 200 && (version() === '' || !known()); ++i) await sleep(50);
// A character drawn from a real font differs from another; missing glyphs are all the same box.
const draw = (text) => {
  const canvas = document.createElement('canvas');
  canvas.width = 48;
  canvas.height = 48;
  const context = canvas.getContext('2d');
  context.font = '40px ' + getComputedStyle(document.body).fontFamily;
  context.fillText(text, 2, 42);
  return Array.from(context.getImageData(0, 0, 48, 48).data).join(',');
};
const blank = draw(' ');
return {
  // The loader appends the screens in order once the bridge has loaded.
  scripts: Array.from(document.querySelectorAll('script[src]')).map((script) => script.getAttribute('src')),
  bridge: typeof window.electronAPI,
  jquery: window.jQuery ? window.jQuery.fn.jquery : null,
  versions: [version(), document.getElementById('isNewVersion_latestclientversion').textContent],
  visible: Array.from(document.querySelectorAll('.panelmask'))
    .filter((element) => getComputedStyle(element).display !== 'none').map((element) => element.id),
  heading: document.querySelector('#loading h1').textContent,
  glyphsDiffer: draw('岚') !== draw('港') && draw('岚') !== blank,
};
)JS";

// The promise is stored on window and not awaited, because it settles only once a button is
// pressed; press_second_button awaits it later in the same page. The file name carries a b tag on
// purpose: a box that parsed its text as HTML would hold one bold element, while literal text
// gives a count of 0 and keeps the tags in innerText.
const char* open_box = R"JS(
window.boxAnswer = window.electronAPI.dialogshowMessageBox('写入权限不足',
  '文件没有写入权限: /照片/<b>a</b>.jpg\n\n点击下方链接查看解决方法。', 'warning', ['确定', '取消'],
  { url: 'https://www.brelvanto.com/fix-write-permission.html' });
await new Promise((resolve) => setTimeout(resolve, 400));
const box = document.getElementById('custom-message-box-overlay');
return { shown: !!box, bold: box.querySelectorAll('b').length, body: box.querySelector('.custom-message-box-body').innerText };
)JS";

// Needs the box that open_box left on the page. Buttons are indexed from 0, so element 1 is the
// second label and the expected answer is 1. The overlay is looked up after the await, so it must
// be gone by the time the answer arrives.
const char* press_second_button = R"JS(
document.querySelectorAll('#custom-message-box-overlay button')[1].click();
return { index: await window.boxAnswer, left: !!document.getElementById('custom-message-box-overlay') };
)JS";

// Compared with the src attributes in document order, so adding, dropping or moving a script in
// the page means changing this list too. The entries are relative because getAttribute gives the
// text as written, not the resolved address.
const Json loader_order = {
    "assets/js/jquery.min.js", "assets/js/shell-shim.js", "js/shell-api-adapter.js", "js/appUi.js",
    "js/maketr.js",           "js/authUi.js",           "js/fileUi.js",          "js/selectionUi.js",
    "js/editModalUi.js",      "js/batchUi.js",          "js/translationUi.js",   "js/renameUi.js",
    "js/exportUi.js",         "index.js"};

// The screens one after another, each drawn before its screenshot: the main
// list of a small folder, the import overlay, the edit dialog of a finished
// picture, and the batch, language, rename and export screens.
const char* frames = R"JS(
const frames = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
)JS";

// One stop of the tour. Only show gets the frames helper put in front and its markers filled in;
// leave is run exactly as written.
struct TourStep {
    // Name of the screenshot inside the artifacts folder.
    const char* file;
    const char* show;  // script body; gives true once the screen is drawn as expected
    // Script body that hides the screen again. An empty string keeps it, as for the main list,
    // which the later screens open over.
    const char* leave;
};

// The order matters: the first step hides the sign-in panel and loads the three pictures, and the
// edit step then clicks the row marked as done, which exists only because of that load. The import
// screen is shown and hidden by calling the same function twice.
const TourStep tour[] = {
    {"screen-main.png", R"JS(
window.jQuery('#login').hide();
window.jQuery('#user-name').text('demo@example.com');
await window.getlocalfilemetadata(@PATHS@);
await window.loadfromsqlite(1, 2, 10);
window.setWorkingDirectory(@FOLDER@);
await frames();
return document.querySelectorAll('#iptcList tr.iptcitem').length === 3;
)JS", ""},
    {"screen-import.png", R"JS(
window.showloding_panelmask();
document.getElementById('progress-container').style.width = '40%';
await frames();
return getComputedStyle(document.getElementById('fullscreen-gif')).display !== 'none';
)JS", "window.showloding_panelmask(); return true;"},
    {"screen-edit.png", R"JS(
document.querySelector('#iptcList tr.iptcitem[data-isdone="true"] #detailmodify').click();
const panel = document.getElementById('single_image_edit_panel');
while (panel.style.display === 'none') await new Promise((resolve) => setTimeout(resolve, 20));
await frames();
return document.getElementById('single_image_edit_panel_title_en').value !== '';
)JS", "document.getElementById('single_image_edit_panel_close_01').click(); return true;"},
    {"screen-batch.png", R"JS(
window.jQuery('#batch_result_panel_title').text('批量处理中英文关键词，写入中文关键词');
window.jQuery('#batch_total_count').text(3);
window.jQuery('#batch_result_panel').show();
await frames();
return true;
)JS", "window.jQuery('#batch_result_panel').hide(); return true;"},
    {"screen-translation.png", R"JS(
window.jQuery('#translang_enorcn').text('中');
window.jQuery('#translang').show();
await frames();
return true;
)JS", "window.jQuery('#translang').hide(); return true;"},
    {"screen-rename.png", R"JS(
window.jQuery('#rename').show();
await frames();
return true;
)JS", "window.jQuery('#rename').hide(); return true;"},
    {"screen-export.png", R"JS(
document.getElementById('export2sheet').click();
await frames();
return getComputedStyle(document.getElementById('export2sheet_panel')).display !== 'none';
)JS", "window.jQuery('#export2sheet_panel').hide(); return true;"},
};

// The search resumes behind the inserted value, so a value that contains the marker is not
// replaced again. With "a" replaced by "aa", "a-a" becomes "aa-a", the search goes on at 2, finds
// 3, and ends with "aa-aa". The marker must not be empty, as an empty one matches everywhere and
// the loop would not end.
void replace_all(std::string& text, const std::string& marker, const std::string& value) {
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
        text.replace(at, marker.size(), value);
}

// A 1x1 PNG.
const unsigned char tiny_png[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
    0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff,
    0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Pictures for the tour; the first holds a finished normal result, written by metadata-probe.
Json make_pictures(const fs::path& folder, const fs::path& build_dir) {
    fs::create_directories(folder);
    Json paths = Json::array();
    // The list order is the order of the returned paths, so harbour.png is paths[0], the one that
    // gets the record. The second name looks like an image tag, which puts markup into the list
    // the main screen draws.
    for (const char* name : {"harbour.png", "<img src=x>.png", "quay.png"}) {
        const fs::path file = folder / name;
        // The temporary stream closes at the end of the statement, so each picture is complete on
        // disk before metadata-probe opens the first one.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(tiny_png), sizeof tiny_png);
        paths.push_back(file.string());
    }
    // Travels as one JSON string in the picture's comment argument. The edit step depends on it:
    // it needs a row marked as done and a non-empty English title.
    const std::string record = Json{{"description_cn", "黄昏的港口"}, {"description_en", "A harbour at dusk"},
                                    {"enorcn", 1}, {"isdone", 1}, {"isgetty", 0}, {"iskeywords", 1},
                                    {"keywords_cn", {"港口", "黄昏"}}, {"keywords_en", {"harbour", "dusk"}},
                                    {"lexinharbour", "lexinharbour"}, {"method", 0}, {"title_cn", "港口"},
                                    {"title_en", "Harbour"}}.dump();
    const std::string probe = (build_dir / "metadata-probe").string();
    const std::string first = paths[0].get<std::string>();
    // The array only borrows the text of probe, first and record, so these strings must live until
    // the spawn returns. The closing null marks the end of the arguments.
    const char* argv[] = {probe.c_str(), "write", first.c_str(), "--title", "港口", "--description", "黄昏的港口",
                          "--keywords", "港口,黄昏", "--comment", record.c_str(), nullptr};
    // Starts at -1 because g_spawn_sync leaves it unset when the program cannot be started; that
    // case then fails the check below just as a non-zero exit does.
    gint status = -1;
    g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr,
                 &status, nullptr);
    EXPECT_EQ(status, 0) << "metadata-probe could not store the result";
    return paths;
}

// The window's pixels as they are shown now.
std::string window_pixels(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    // The pixbuf is a new reference owned here, or null when the capture fails, which gives an
    // empty string.
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk, 0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk));
    if (!shot) return {};
    // The bytes are copied before the pixbuf is released, since the pointer is valid only as long
    // as it is.
    std::string pixels(reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(shot)), gdk_pixbuf_get_byte_length(shot));
    g_object_unref(shot);
    return pixels;
}

// The web process paints after the page's script has returned, and a change
// may reach the window over more than one frame: waits until the window no
// longer shows the screen before and is the same again after the page has
// drawn two more frames.
bool wait_until_painted(lexin::shell::Shell& shell, const std::string& before) {
    const std::string two_frames = std::string(frames) + "await frames(); return true;";
    std::string last = window_pixels(shell.window);
    // Each round lets the page draw two frames and only then captures. If the window showed A
    // before and the captures give B, C, C, the first two rounds differ from the one before them
    // and the third settles. A window still showing A does not settle however stable it is.
    return lexin::testing::spin_until([&] {
        lexin::testing::run_page_script(shell.view, two_frames);
        std::string now = window_pixels(shell.window);
        // Must be worked out before now is moved into last.
        bool settled = now != before && now == last;
        last = std::move(now);
        return settled;
    }, 10000);
}

void tour_screens(lexin::shell::Shell& shell, const fs::path& artifacts, const Json& paths, const fs::path& folder) {
    for (const TourStep& step : tour) {
        std::string body = std::string(frames) + step.show;
        // A JSON dump is also a valid script literal with its quotes and escapes in place, so the
        // paths go in without further quoting.
        replace_all(body, "@PATHS@", paths.dump());
        replace_all(body, "@FOLDER@", Json(folder.string()).dump());
        // Taken before the script runs; a later capture could already hold the new screen, and the
        // wait would then never see a change.
        const std::string before = window_pixels(shell.window);
        const Json shown = lexin::testing::run_page_script(shell.view, body);
        // Expectations rather than assertions, so one failed screen does not keep the others from
        // being visited and saved.
        EXPECT_EQ(shown, Json(true)) << step.file << ": " << shown.dump();
        EXPECT_TRUE(wait_until_painted(shell, before)) << step.file << " was never drawn";
        EXPECT_TRUE(lexin::testing::save_window_png(shell.window, artifacts / step.file)) << step.file;
        if (!*step.leave) continue;
        // The next step compares against the window as the screen left it,
        // so a picture of a screen not yet gone is not taken for the next one.
        const std::string shown_pixels = window_pixels(shell.window);
        lexin::testing::run_page_script(shell.view, step.leave);
        EXPECT_TRUE(wait_until_painted(shell, shown_pixels)) << step.file << " was never left";
    }
}

// The steps build on each other: start_screen waits for the page to get ready, open_box leaves a
// box that press_second_button closes, and the tour comes last because it hides the sign-in panel
// expected here.
void check_page(lexin::shell::Shell& shell, const fs::path& artifacts, const Json& paths, const fs::path& folder) {
    Json start = lexin::testing::run_page_script(shell.view, start_screen);
    EXPECT_EQ(start["scripts"], loader_order) << start.dump();
    EXPECT_EQ(start["bridge"], "object");
    EXPECT_EQ(start["jquery"], "3.7.1");
    EXPECT_EQ(start["versions"], (Json{"v1.0.9", "v1.0.9"}));
    EXPECT_EQ(start["visible"], Json{"login"}) << "nobody is signed in: the sign-in panel replaces the loader";
    EXPECT_EQ(start["heading"], "岚港文签图录器");
    EXPECT_EQ(start["glyphsDiffer"], true) << "Chinese text is drawn as boxes";
    EXPECT_TRUE(lexin::testing::save_window_png(shell.window, artifacts / "page-window.png"));
    EXPECT_TRUE(lexin::testing::save_window_png(shell.window, artifacts / "screen-sign-in.png"));

    Json box = lexin::testing::run_page_script(shell.view, open_box);
    EXPECT_EQ(box, (Json{{"body", "文件没有写入权限: /照片/<b>a</b>.jpg\n\n点击下方链接查看解决方法。"},
                         {"bold", 0},
                         {"shown", true}}));
    EXPECT_TRUE(lexin::testing::save_window_png(shell.window, artifacts / "page-window-message-box.png"));
    EXPECT_EQ(lexin::testing::run_page_script(shell.view, press_second_button),
              (Json{{"index", 1}, {"left", false}}));
    tour_screens(shell, artifacts, paths, folder);
}

TEST(PageWindow, ShowsTheRealPageWithItsBridgeAndChineseText) {
    const char* build_dir = std::getenv("LEXIN_BUILD_DIR");
    ASSERT_NE(build_dir, nullptr);
    // A writable array, because mkdtemp replaces the six X characters in place.
    char scratch_template[] = "/tmp/lexin-page-window-XXXXXX";
    const fs::path scratch = mkdtemp(scratch_template);
    // Set before the shell starts and inherited by metadata-probe, so whatever looks up the XDG
    // data folder is sent to the scratch folder instead of the user's own.
    setenv("XDG_DATA_HOME", scratch.c_str(), 1);
    // SIGALRM ends the process by default once the 55 seconds are over.
    alarm(55);  // never hang the test run

    const fs::path folder = scratch / "照片";
    const Json paths = make_pictures(folder, build_dir);

    lexin::shell::ShellHooks hooks;
    // The hook refers to locals of this test, so they must outlive run_shell.
    hooks.on_first_load = [&](lexin::shell::Shell& shell) {
        check_page(shell, fs::path(build_dir) / "artifacts", paths, folder);
        // Closing the window lets run_shell return; otherwise the loop would go on until the
        // alarm.
        gtk_widget_destroy(GTK_WIDGET(shell.window));
    };
    lexin::shell::run_shell(lexin::shell::build_app_context(&lexin::webfiles::answer_page_request), std::move(hooks));
    fs::remove_all(scratch);
}

}  // namespace
