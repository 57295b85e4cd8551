/*
 * Runs generate_for_picture with an account and a picture that stop it at a known check, and
 * compares the start of the outcome with the expected text. A table row names an account state, a
 * picture state and two texts, because methods 0 and 3 check in another order than methods 1, 4
 * and 2. Rows that break several conditions at once prove the order: the check reached first
 * decides the text. The account is set anew before a call, and the picture is removed after it.
 */
#include "generation/single_generation.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "account_fixture.hpp"
#include "picture_fixtures.hpp"
#include "temp_folder.hpp"

using fixtures::Account;
using fixtures::set_account;
using lexin::json::Json;

namespace {

enum class Picture { writable, missing, read_only, corrupt };

class GenerationGates : public fixtures::TempFolderTest {
protected:
    std::string picture(Picture kind) {
        const std::string file = path("p.jpg");
        if (kind == Picture::missing) return file;
        if (kind == Picture::corrupt) fixtures::write_file(file, "not a picture");
        else fixtures::write_jpeg(file, 8, 8, JCS_RGB, {1, 2, 3});
        // The mode changes after the JPEG is written, since a read-only file could not be filled.
        if (kind == Picture::read_only) ::chmod(file.c_str(), 0444);
        return file;
    }

    std::string outcome(int method, const Account& account, Picture kind) {
        set_account(account);
        const std::string file = picture(kind);
        auto got = lexin::generate_for_picture(*lexin::generation_mode(method), file, 0, "");
        const std::string text = got ? "ok " + lexin::json::to_text(*got) : "error " + got.error();
        // The picture's path differs from run to run.
        std::string shown;
        // Replaces the path by P wherever it occurs. When no further one is found, npos serves as
        // the count, so append takes the rest of the text and the loop returns.
        for (std::size_t from = 0;;) {
            const std::size_t at = text.find(file, from);
            shown.append(text, from, at == std::string::npos ? at : at - from);
            if (at == std::string::npos) return shown;
            shown += 'P';
            from = at + file.size();
        }
    }
};

const std::string overdue = "ok \"账户已欠费，请联系管理员\"";
// A refusal because of the picture is a successful answer whose object carries the message, hence
// "ok" and not "error".
const std::string refusal_missing = R"(ok {"error":"文件不存在: P","message":"写入权限不足","writefile":"文件不存在: P"})";
const std::string refusal_read_only =
    R"(ok {"error":"文件没有写入权限: P","message":"写入权限不足","writefile":"文件没有写入权限: P"})";
const std::string no_address = "error Server URL not configured";

TEST_F(GenerationGates, EachModeChecksInItsOrder) {
    // Methods 0 and 3 look at overdue, user, address and picture access in this order; the others
    // at user, overdue, picture access and address. With no address and a missing picture, the
    // former report the address and the latter the file.
    const struct {
        const char* name;
        Account account;
        Picture picture;
        std::string normal;  // methods 0 and 3
        std::string others;  // methods 1, 4 and 2
    } cases[] = {
        {"overdue without a user", {.overdue = true, .user = false}, Picture::missing, overdue, "ok null"},
        {"overdue with a user", {.overdue = true}, Picture::missing, overdue, overdue},
        {"no user", {.user = false, .address = nullptr, .token = false}, Picture::missing,
         "error User not logged in", "ok null"},
        {"no address, picture missing", {.address = nullptr}, Picture::missing, no_address, refusal_missing},
        {"no address, picture fine", {.address = nullptr}, Picture::writable, no_address, no_address},
        {"picture not writable", {}, Picture::read_only, refusal_read_only, refusal_read_only},
        {"address not https", {.address = "ftp://gen.example"}, Picture::corrupt,
         "error Refused generation service address (https only): ftp://gen.example/",
         "error Refused generation service address (https only): ftp://gen.example/"},
        {"picture unreadable", {.token = false}, Picture::corrupt, "error Failed to open image 'P': ",
         "error Failed to open image 'P': "},
        {"no token", {.token = false}, Picture::writable, "error No token found", "error No token found"},
        {"service unreachable", {}, Picture::writable, "error error sending request for url (https://127.0.0.1:1/",
         "error error sending request for url (https://127.0.0.1:1/"},
    };
    for (const auto& c : cases) {
        for (int method : {0, 3, 1, 4, 2}) {
            const std::string& expected = method == 0 || method == 3 ? c.normal : c.others;
            const std::string got = outcome(method, c.account, c.picture);
            // A prefix is compared because some expected texts stop before the variable end of the
            // message, such as the rest of the request URL.
            EXPECT_TRUE(got.starts_with(expected)) << c.name << ", method " << method << ": " << got;
            // All runs share one path: a read-only picture left here would block the next write,
            // and the missing cases need the path free.
            std::filesystem::remove(path("p.jpg"));
        }
    }
}

}  // namespace
