// Uses the program's own page in its window as a user does, with keys and
// clicks sent through the window system, against the services' stand-ins:
// the editing keys in text fields, the header at the window's size, the user
// menu and signing out. Saves a screenshot of every screen into the artifact
// folder. Prints one line per check and exits non-zero when any fails.
#include <cstdio>
#include <filesystem>
#include <string>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "account/account_endpoint.hpp"
#include "json/json_text.hpp"
#include "runtime/read_file.hpp"
#include "shell/shell.hpp"
#include "shell/web_files/web_files.hpp"
#include "window_driver.hpp"

namespace {

using lexin::json::Json;
using lexin::testing::check;
using lexin::testing::run_page_script;
using lexin::testing::save_window_png;
using lexin::testing::spin_until;
namespace fs = std::filesystem;

// Drives the page for the checks below: input goes in through the window system, results come back
// through page scripts. Input may reach the page after the sending method has returned, so a check
// follows it with wait_for before it reads a value. The two pointers are borrowed from the shell
// and not released here.
struct User {
    WebKitWebView* view;
    GtkWindow* window;
    fs::path artifacts;

    void press(guint keyval, GdkModifierType modifiers = GdkModifierType(0)) const {
        lexin::testing::send_key(GTK_WIDGET(view), keyval, modifiers);
    }
    // One key press per char, without modifiers: 'w' becomes keyval 0x77. Only ASCII works, since
    // a UTF-8 character of several bytes would be sent as several wrong keys.
    void type(const std::string& ascii) const {
        for (char c : ascii) press(gdk_unicode_to_keyval(static_cast<guint32>(c)));
    }
    void with_control(guint keyval) const { press(keyval, GDK_CONTROL_MASK); }

    // Clicks the middle of the page element `selector`.
    void click(const std::string& selector) const {
        // Json(selector).dump() makes a quoted and escaped script literal of the selector.
        // Rounding gives the integers that get<int> reads: a box with left 100 and width 51 has
        // its middle at 125.5, sent as 126.
        const Json middle = run_page_script(
            view, "const box = document.querySelector(" + Json(selector).dump() +
                      ").getBoundingClientRect(); return [Math.round(box.left + box.width / 2), "
                      "Math.round(box.top + box.height / 2)];");
        // If no element matches, the script throws and the result is a script_error object instead
        // of an array. That counts as a failed check, nothing is clicked and the test goes on.
        if (!middle.is_array()) return check(false, "click " + selector, middle.dump());
        lexin::testing::click(GTK_WIDGET(view), middle[0].get<int>(), middle[1].get<int>());
    }

    // Waits until the page expression holds; gives whether it did.
    bool wait_for(const std::string& expression) const {
        // An expression that throws, perhaps because its element does not exist yet, gives a
        // script_error object, which differs from true and so means "not yet". The time is looked
        // at only between polls, so a slow script can stretch the wait beyond 15 s.
        return spin_until(
            [&] { return run_page_script(view, "return Boolean(" + expression + ");") == Json(true); }, 15000);
    }
    Json value_of(const std::string& selector) const {
        return run_page_script(view, "return document.querySelector(" + Json(selector).dump() + ").value;");
    }
    // Once the page has drawn two frames since its last change and the
    // window has taken in what they drew.
    void screenshot(const std::string& name) const {
        run_page_script(view, "await new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn)));"
                              " return true;");
        while (gtk_events_pending()) gtk_main_iteration();
        const fs::path file = artifacts / "screens" / (name + ".png");
        check(save_window_png(window, file), "screenshot " + name, file.string());
    }
};

// Waits until the clipboard holds `text`; gives whether it did.
bool clipboard_comes_to(const std::string& text) {
    // Polls, because a copy or cut may reach the clipboard only after the key press has returned.
    // The call gives a string to free, or null when the clipboard holds no text; g_free accepts
    // null.
    return spin_until(
        [&] {
            char* held = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
            const bool same = held && text == held;
            g_free(held);
            return same;
        },
        10000);
}

// Reads the inline styles, so the first two conditions hold only once a script has set display to
// none; hiding by style sheet alone would read as an empty string.
const std::string signed_in = "document.getElementById('login').style.display === 'none' && "
                              "document.getElementById('loading').style.display === 'none' && "
                              "document.getElementById('user-name').textContent === 'demo@example.com' && "
                              "document.getElementById('isOverdueHidden').value !== ''";

// Leaves behind what later steps need: both sign-in fields filled, and the account name on the
// clipboard for check_keys_after_sign_in to paste.
void check_editing_keys(const User& user) {
    user.click("#email");
    user.type("wrong");
    // The first text must have arrived before select all, or there would be nothing to replace.
    user.wait_for("document.getElementById('email').value === 'wrong'");
    user.with_control(GDK_KEY_a);
    user.type("demo@example.com");
    // Waits only for the ending, which also comes when select all did nothing and "wrong" still
    // stands in front. The check then tells the two apart and prints what the field holds.
    user.wait_for("document.getElementById('email').value.endsWith('.com')");
    check(user.value_of("#email") == "demo@example.com", "select all, then typing replaces the field's text",
          user.value_of("#email").dump());

    user.with_control(GDK_KEY_a);
    user.with_control(GDK_KEY_c);
    check(clipboard_comes_to("demo@example.com"), "copy puts the selected text on the clipboard");
    user.click("#password");
    user.with_control(GDK_KEY_v);
    user.wait_for("document.getElementById('password').value !== ''");
    check(user.value_of("#password") == "demo@example.com", "copy in one field, paste in another",
          user.value_of("#password").dump());
    // Replaces the pasted account name with the password that the sign-in button will send.
    user.with_control(GDK_KEY_a);
    user.type("demo");
    user.wait_for("document.getElementById('password').value === 'demo'");
}

// Starts with the clipboard as check_editing_keys left it, then takes one field through paste,
// cut, undo and redo. Each step begins from the text the one before it left, so the order matters.
void check_keys_after_sign_in(const User& user) {
    user.click("#preinput");
    user.with_control(GDK_KEY_v);
    user.wait_for("document.getElementById('preinput').value !== ''");
    check(user.value_of("#preinput") == "demo@example.com", "paste into the extra-input field",
          user.value_of("#preinput").dump());
    user.with_control(GDK_KEY_a);
    // The clipboard still holds the very text about to be cut. Overwriting it with "-" means the
    // next check can pass only if the cut itself put the text there. The -1 lets GTK measure the
    // string.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "-", -1);
    user.with_control(GDK_KEY_x);
    check(clipboard_comes_to("demo@example.com"), "cut puts the text on the clipboard");
    user.wait_for("document.getElementById('preinput').value === ''");
    check(user.value_of("#preinput") == "", "cut empties the field", user.value_of("#preinput").dump());
    user.with_control(GDK_KEY_z);
    user.wait_for("document.getElementById('preinput').value !== ''");
    check(user.value_of("#preinput") == "demo@example.com", "undo brings the cut text back",
          user.value_of("#preinput").dump());
    user.press(GDK_KEY_z, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
    user.wait_for("document.getElementById('preinput').value === ''");
    check(user.value_of("#preinput") == "", "redo cuts it again", user.value_of("#preinput").dump());

    // Outside a field select all selects nothing of the page's text.
    user.click(".panel-number");
    user.with_control(GDK_KEY_a);
    const Json selected = run_page_script(user.view, "return String(window.getSelection());");
    check(selected == "", "page text stays unselectable", selected.dump());
}

// Opens the user menu first, because the expected result includes the sign-out entry being shown.
// The menu stays open on return; use_the_window closes it.
void check_header_fits(const User& user) {
    user.click("#myDropdownBtn");
    user.wait_for("document.getElementById('myDropdown').classList.contains('show')");
    const auto probe = lexin::read_file(LEXIN_HEADER_FIT_PROBE, 1 << 16);
    check(probe.has_value(), "the header-fit probe can be read", LEXIN_HEADER_FIT_PROBE);
    // The probe file holds one script expression, put in parentheses and returned. If it could not
    // be read the script returns null, so the comparison below fails too instead of the test
    // stopping.
    const Json fit = run_page_script(user.view, "return (" + probe.value_or("null") + ");");
    check(fit == Json{{"outside", Json::array()}, {"pageWidth", 1650}, {"signOutShown", true}, {"viewport", {1650, 1000}}},
          "at 1650 x 1000 the header and its menu lie inside the window", fit.dump());
    user.screenshot("user-menu");
}

// Makes three pictures, opens their folder through the page's button and the picker, and expects
// exactly three rows.
void open_pictures(const User& user, const fs::path& folder) {
    fs::create_directories(folder);
    for (const char* name : {"harbour-1.png", "harbour-2.png", "harbour-3.png"})
        lexin::testing::write_tiny_png(folder / name);
    user.click("#openFolder");
    // Without the picker no folder gets opened, so returning here saves the 15 s wait for a list
    // that cannot come.
    if (!lexin::testing::choose_in_folder_picker(folder)) return check(false, "the folder picker opens");
    check(user.wait_for("document.querySelectorAll('#iptcList tr.iptcitem').length === 3 && "
                        "document.getElementById('fullscreen-gif').style.display === 'none'"),
          "the opened folder's pictures are listed");
    user.screenshot("picture-list");
}

// Each screen shown on its own over the page, as its button shows it.
void screenshot_screens(const User& user) {
    for (const char* screen : {"single_image_edit_panel", "batch_result_panel", "translang", "rename",
                               "export2sheet_panel", "fullscreen-gif"}) {
        const std::string id = screen;
        // Shows the screen directly through the page's jQuery instead of by its button. The hide()
        // after the screenshot keeps it from covering the next screen.
        run_page_script(user.view, "$('#" + id + "').css('display', 'flex'); return true;");
        user.wait_for("getComputedStyle(document.getElementById('" + id + "')).display !== 'none'");
        user.screenshot(id);
        run_page_script(user.view, "$('#" + id + "').hide(); return true;");
    }
    // The script does not await the call's result, so it finishes while the box is still open and
    // can be photographed.
    run_page_script(user.view, "window.electronAPI.dialogshowMessageBox('提示', '已保存', 'info', ['确定']); return true;");
    user.wait_for("document.getElementById('custom-message-box-overlay')");
    user.screenshot("message-box");
    user.press(GDK_KEY_Escape);
    user.wait_for("!document.getElementById('custom-message-box-overlay')");
}

void check_sign_out(const User& user) {
    user.click("#myDropdownBtn");
    user.wait_for("document.getElementById('myDropdown').classList.contains('show')");
    user.click("#logoutButton");
    user.wait_for("getComputedStyle(document.getElementById('login')).display !== 'none'");
    // Collects the ids of all overlays and the menu that are still displayed, by computed style,
    // so hiding by style sheet counts as well.
    const Json open = run_page_script(user.view, R"JS(
return Array.from(document.querySelectorAll('.panelmask, #myDropdown'))
  .filter((element) => getComputedStyle(element).display !== 'none').map((element) => element.id);
)JS");
    // Json{"login"} is an array of one string, so the comparison fails both when another overlay
    // remains and when the sign-in card is absent.
    check(open == Json{"login"}, "signing out closes the menu and every overlay but the sign-in card", open.dump());
    user.screenshot("signed-out");
}

// One continuous session in which each step relies on the state left before it: the typed fields
// allow signing in, signing in allows the main page's checks, and signing out comes last because
// it closes the screens the others use.
void use_the_window(lexin::shell::Shell& shell, const fs::path& artifacts, const fs::path& scratch) {
    lexin::testing::give_focus(GTK_WIDGET(shell.view));
    const User user{shell.view, shell.window, artifacts};
    check(user.wait_for("document.getElementById('loading').style.display === 'none' && "
                        "getComputedStyle(document.getElementById('login')).display !== 'none'"),
          "the sign-in card shows");
    user.screenshot("sign-in");
    check_editing_keys(user);
    user.click("#loginButton");
    check(user.wait_for(signed_in), "signing in with the typed and pasted texts");
    user.screenshot("main");
    check_keys_after_sign_in(user);
    check_header_fits(user);
    user.click(".container");  // closes the menu
    open_pictures(user, scratch / "pictures");
    screenshot_screens(user);
    check_sign_out(user);
}

}  // namespace

int main(int argc, char** argv) {
    lexin::account::account_endpoint();  // the stand-ins' origin, read once as the program does
    // The null is the prepare step, not needed as open_pictures makes its own folder in the
    // scratch folder. 150 is the limit in seconds for the whole run.
    return lexin::testing::run_window_test(argc, argv, {&lexin::webfiles::answer_page_request, nullptr, use_the_window, 150});
}
