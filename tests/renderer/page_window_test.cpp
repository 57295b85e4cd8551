// Loads the real page in the real window on a virtual display: the loader,
// the bridge against the real dispatcher, the start screen, the message box
// and Chinese text drawn with real glyphs. Saves screenshots to the artifacts folder.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "shell/shell.hpp"
#include "shell/web_files/web_files.hpp"
#include "window_driver.hpp"

namespace {

using lexin::json::Json;
namespace fs = std::filesystem;

const char* start_screen = R"JS(
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const version = () => document.getElementById('login_verson').textContent;
for (let i = 0; i < 200 && version() === ''; ++i) await sleep(50);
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
  // The loader appends each script only once the one before it has loaded.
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

const char* open_box = R"JS(
document.getElementById('loading').style.display = 'none';
window.boxAnswer = window.electronAPI.dialogshowMessageBox('写入权限不足',
  '文件没有写入权限: /照片/<b>a</b>.jpg\n\n点击下方链接查看解决方法。', 'warning', ['确定', '取消'],
  { url: 'https://www.brelvanto.com/fix-write-permission.html' });
await new Promise((resolve) => setTimeout(resolve, 400));
const box = document.getElementById('custom-message-box-overlay');
return { shown: !!box, bold: box.querySelectorAll('b').length, body: box.querySelector('.custom-message-box-body').innerText };
)JS";

const char* press_second_button = R"JS(
document.querySelectorAll('#custom-message-box-overlay button')[1].click();
return { index: await window.boxAnswer, left: !!document.getElementById('custom-message-box-overlay') };
)JS";

const Json loader_order = {
    "assets/js/jquery.min.js", "assets/js/shell-shim.js", "js/shell-api-adapter.js", "js/appUi.js",
    "js/maketr.js",           "js/authUi.js",           "js/fileUi.js",          "js/selectionUi.js",
    "js/editModalUi.js",      "js/batchUi.js",          "js/translationUi.js",   "js/renameUi.js",
    "js/exportUi.js",         "index.js"};

void check_page(lexin::shell::Shell& shell, const fs::path& artifacts) {
    Json start = lexin::testing::run_page_script(shell.view, start_screen);
    EXPECT_EQ(start["scripts"], loader_order) << start.dump();
    EXPECT_EQ(start["bridge"], "object");
    EXPECT_EQ(start["jquery"], "3.7.1");
    EXPECT_EQ(start["versions"], (Json{"v1.0.9", "v1.0.9"}));
    EXPECT_EQ(start["visible"], Json{"loading"});
    EXPECT_EQ(start["heading"], "岚港文签图录器");
    EXPECT_EQ(start["glyphsDiffer"], true) << "Chinese text is drawn as boxes";
    EXPECT_TRUE(lexin::testing::save_window_png(shell.window, artifacts / "page-window.png"));

    Json box = lexin::testing::run_page_script(shell.view, open_box);
    EXPECT_EQ(box, (Json{{"body", "文件没有写入权限: /照片/<b>a</b>.jpg\n\n点击下方链接查看解决方法。"},
                         {"bold", 0},
                         {"shown", true}}));
    EXPECT_TRUE(lexin::testing::save_window_png(shell.window, artifacts / "page-window-message-box.png"));
    EXPECT_EQ(lexin::testing::run_page_script(shell.view, press_second_button),
              (Json{{"index", 1}, {"left", false}}));
}

TEST(PageWindow, ShowsTheRealPageWithItsBridgeAndChineseText) {
    const char* build_dir = std::getenv("LEXIN_BUILD_DIR");
    ASSERT_NE(build_dir, nullptr);
    char scratch_template[] = "/tmp/lexin-page-window-XXXXXX";
    const fs::path scratch = mkdtemp(scratch_template);
    setenv("XDG_DATA_HOME", scratch.c_str(), 1);
    alarm(55);  // never hang the test run

    lexin::shell::ShellHooks hooks;
    hooks.on_first_load = [&](lexin::shell::Shell& shell) {
        check_page(shell, fs::path(build_dir) / "artifacts");
        gtk_widget_destroy(GTK_WIDGET(shell.window));
    };
    lexin::shell::run_shell(lexin::shell::build_app_context(&lexin::webfiles::answer_page_request), std::move(hooks));
    fs::remove_all(scratch);
}

}  // namespace
