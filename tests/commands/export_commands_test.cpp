/*
 * Runs the CSV and Excel export commands against a scripted app and a temporary folder. A test
 * queues the path that the save panel will answer, runs the command body directly, then checks the
 * reply, the file's contents and the number of entries in the folder. That count is how a
 * forgotten side file would show up. Many cases run for both formats, because both are held to the
 * same rules on modes, links and failed writes.
 */
#include "commands/export_commands.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scripted_app_handle.hpp"
#include "temp_folder.hpp"

namespace fs = std::filesystem;
using lexin::json::Json;

namespace {

// Remembers every save panel it was asked to show.
class RecordingApp : public lexin::testing::ScriptedAppHandle {
public:
    // The panel is copied before the scripted answer is taken, so cancelled calls are recorded as
    // well.
    std::optional<std::string> pick_save_path(const lexin::SavePanel& panel) override {
        panels.push_back(panel);
        return ScriptedAppHandle::pick_save_path(panel);
    }
    void answer_save(const fs::path& path) {
        push_answer({lexin::testing::DialogAnswer::Kind::save, path.string(), 0});
    }
    std::vector<lexin::SavePanel> panels;
};

// Calls the body without the command table or a task, so the reply is the return value. The
// context works on the caller's app, which is why the recorded panels can be read afterwards.
lexin::Reply run(lexin::CommandBody body, const char* name, Json args, RecordingApp& app) {
    lexin::CommandArgs call_args(name, std::move(args));
    lexin::CommandContext call{call_args, app};
    return body(call);
}

lexin::Reply save_csv(Json rows, RecordingApp& app, std::string stockname = "") {
    return run(&lexin::save_csv_command, "save_csv", Json{{"dataToSave", std::move(rows)}, {"stockname", stockname}},
               app);
}

// `xlsx_type` nothing leaves the argument out.
lexin::Reply export_xlsx(Json rows, RecordingApp& app, std::optional<Json> xlsx_type = std::nullopt) {
    Json args{{"jsonDataArray", std::move(rows)}};
    if (xlsx_type) args["xlsxType"] = std::move(*xlsx_type);
    return run(&lexin::export_to_xlsx_command, "export_to_xlsx", std::move(args), app);
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const fs::path fixtures = LEXIN_SOURCE_DIR "/tests/fixtures";

// Counts one level only, with folders and links counted like files.
std::size_t entries(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class ExportCommands : public fixtures::TempFolderTest {
protected:
    RecordingApp app;
};

TEST_F(ExportCommands, SavePanelsHaveTheirTitlesDefaultNamesAndFilters) {
    // No answer is queued, so each panel is cancelled. A cancelled export is still a successful
    // call, and the panel appears even though there are no rows.
    ASSERT_TRUE(save_csv(Json::array(), app, ""));
    ASSERT_TRUE(save_csv(Json::array(), app, "adobe"));
    ASSERT_TRUE(export_xlsx(Json::array(), app));
    // Must stop the test on a mismatch, as the loop below uses the panel's index to read the table
    // of three.
    ASSERT_EQ(app.panels.size(), 3u);
    const struct {
        const char* title;
        const char* default_name;
        const char* filter;
        const char* extension;
    } expected[] = {
        {"保存CSV文件", "my_data.csv", "CSV 文件", "csv"},
        {"保存CSV文件", "adobemy_data.csv", "CSV 文件", "csv"},
        {"导出 Excel 文件", "export_data.xlsx", "Excel 文件", "xlsx"},
    };
    for (std::size_t i = 0; i < app.panels.size(); ++i) {
        const auto& panel = app.panels[i];
        EXPECT_EQ(panel.title, expected[i].title);
        EXPECT_EQ(panel.default_name, expected[i].default_name);
        ASSERT_EQ(panel.filters.size(), 1u);
        EXPECT_EQ(panel.filters[0].name, expected[i].filter);
        EXPECT_EQ(panel.filters[0].extensions, std::vector<std::string>{expected[i].extension});
    }
}

TEST_F(ExportCommands, CancellingThePanelWritesNothing) {
    const Json rows = Json::array({Json{{"a", 1}}});
    // The two commands report a cancel in different shapes: an object with an error and a success
    // flag for CSV, a bare text for Excel.
    EXPECT_EQ(save_csv(rows, app).value(), (Json{{"error", "用户取消保存"}, {"success", false}}));
    EXPECT_EQ(export_xlsx(rows, app).value(), Json("导出取消"));
    EXPECT_EQ(entries(dir_), 0u);
}

TEST_F(ExportCommands, NothingToExportIsNeverReportedAsSaved) {
    const fs::path target = dir_ / "out";
    const Json nothing{{"error", "没有数据可导出"}, {"success", false}};
    // In the second input the first element is a text, and CSV treats that as no data even though
    // an object follows it.
    for (const Json& rows : {Json::array(), Json::array({"text", Json{{"a", 1}}})}) {
        app.answer_save(target);
        EXPECT_EQ(save_csv(rows, app).value(), nothing) << rows;
    }
    app.answer_save(target);
    EXPECT_EQ(export_xlsx(Json::array(), app, "zovirud").value(), Json("没有数据可导出"));
    // Layout names match exactly: a capital in Zovirud or a space after hellorf is handled like a
    // missing type. Without a named layout, a first element that is not an object is a format
    // error.
    const std::optional<Json> generic_types[] = {std::nullopt, Json(nullptr), Json(""), Json("Zovirud"),
                                                 Json("hellorf ")};
    for (const auto& type : generic_types) {
        app.answer_save(target);
        EXPECT_EQ(export_xlsx(Json::array({"text", Json{{"a", 1}}}), app, type).value(), Json("数据格式错误"))
            << (type ? type->dump() : "absent");
    }
    // Two CSV calls, one for the empty Excel array and five for the types make 8.
    EXPECT_EQ(app.panels.size(), 8u);  // the panel comes first every time
    // Every call had a path to write to, so a file here would mean it was created before the rows
    // were checked.
    EXPECT_EQ(entries(dir_), 0u);
}

TEST_F(ExportCommands, CsvMatchesTheGoldenFileByteForByte) {
    const Json rows = Json::parse(read_all(fixtures / "export_golden.json"));
    const fs::path target = dir_ / "golden.csv";
    std::ofstream(target) << "an older and much longer file that must be replaced whole, not overwritten in place";
    app.answer_save(target);
    EXPECT_EQ(save_csv(rows, app).value(), (Json{{"filePath", target.string()}, {"success", true}}));
    EXPECT_EQ(read_all(target), read_all(fixtures / "export_golden.csv"));
    EXPECT_EQ(entries(dir_), 1u);
}

TEST_F(ExportCommands, XlsxWritesAWorkbookForEitherLayout) {
    // The generic layout refuses an array that starts with a text, as tested above; the layout
    // chosen by zovirud accepts it.
    const Json rows = Json::array({"text", Json{{"图片标题", "t"}, {"Count", 12}}});
    app.answer_save(dir_ / "z.xlsx");
    EXPECT_EQ(export_xlsx(rows, app, "zovirud").value(), Json("导出成功"));
    // An xlsx workbook is a ZIP archive, and those begin with the letters PK.
    EXPECT_EQ(read_all(dir_ / "z.xlsx").substr(0, 2), "PK");
    // A first object without members: no header, one empty row per object.
    app.answer_save(dir_ / "empty.xlsx");
    EXPECT_EQ(export_xlsx(Json::array({Json::object(), Json{{"a", 1}}}), app).value(), Json("导出成功"));
    EXPECT_EQ(entries(dir_), 2u);
}

// The call fails with the system's text alone; the side file is an inner detail.
TEST_F(ExportCommands, AnUnwritablePathFailsWithTheSystemText) {
    const Json rows = Json::array({Json{{"a", 1}}});
    // The folder gets a child so that the end of the test can prove the failed export neither
    // replaced nor emptied it.
    fs::create_directories(dir_ / "a folder" / "inside");
    const struct {
        fs::path path;
        const char* text;
    } cases[] = {
        {dir_ / "missing" / "out", "No such file or directory (os error 2)"},
        {dir_ / "a folder", "Is a directory (os error 21)"},
    };
    for (const auto& [path, text] : cases) {
        for (bool csv : {true, false}) {
            app.answer_save(path);
            auto reply = csv ? save_csv(rows, app) : export_xlsx(rows, app);
            ASSERT_FALSE(reply) << path << csv;
            EXPECT_EQ(reply.error(), text) << path << csv;
        }
    }
    // Only "a folder" may remain after the four failed calls: the missing parent is not created
    // and no side file stays behind.
    EXPECT_EQ(entries(dir_), 1u);
    EXPECT_TRUE(fs::is_directory(dir_ / "a folder" / "inside"));
}

mode_t mode_of(const fs::path& path) {
    struct stat status {};
    // An ASSERT can't be used in a function that returns a value. If stat fails, the zeroed struct
    // gives mode 0, which matches none of the expected modes.
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits.
    return status.st_mode & 07777;
}

// An export over an existing file keeps who may read it.
TEST_F(ExportCommands, ReplacingAFileKeepsItsMode) {
    const Json rows = Json::array({Json{{"a", 1}}});
    for (bool csv : {true, false}) {
        const fs::path target = dir_ / (csv ? "private.csv" : "private.xlsx");
        std::ofstream(target) << "old";
        // Owner-only is stricter than what a newly created file normally gets, so a replacement
        // that forgot to carry the mode over would be noticed.
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        app.answer_save(target);
        ASSERT_TRUE(csv ? save_csv(rows, app) : export_xlsx(rows, app)) << csv;
        EXPECT_EQ(mode_of(target), 0600u) << csv;
        // Without this check an export that wrote nothing would pass, since the untouched file has
        // the right mode too.
        EXPECT_NE(read_all(target), "old") << csv;
    }
    EXPECT_EQ(entries(dir_), 2u);
}

// A user who picked link.csv expects the file it names to hold the export.
TEST_F(ExportCommands, ALinkedPathWritesTheLinksTargetAndKeepsTheLink) {
    const Json rows = Json::array({Json{{"a", 1}}});
    fs::create_directories(dir_ / "real");
    for (bool csv : {true, false}) {
        const std::string name = csv ? "target.csv" : "target.xlsx";
        const fs::path target = dir_ / "real" / name;
        std::ofstream(target) << "old";
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        const fs::path link = dir_ / ("link-" + name);
        // A relative link is resolved from the folder holding the link, so it points to real/
        // under dir_ wherever the test is run from.
        fs::create_symlink("real/" + name, link);
        app.answer_save(link);
        ASSERT_TRUE(csv ? save_csv(rows, app) : export_xlsx(rows, app)) << csv;
        // Renaming a finished file over the picked path would replace the link itself with a
        // regular file.
        EXPECT_TRUE(fs::is_symlink(link)) << csv;
        EXPECT_EQ(mode_of(target), 0600u) << csv;
        const std::string written = read_all(target);
        // One row {"a":1} makes a header line and a value line in CSV. For the workbook the first
        // two bytes are enough to tell it from "old".
        EXPECT_EQ(csv ? written : written.substr(0, 2), csv ? "a\n1\n" : "PK") << csv;
    }
    // The folder real and the two links make three; a side file in either folder would raise one
    // of these counts.
    EXPECT_EQ(entries(dir_), 3u);
    EXPECT_EQ(entries(dir_ / "real"), 2u);
}

TEST_F(ExportCommands, AWriterErrorKeepsTheOldFile) {
    const fs::path target = dir_ / "sheet.xlsx";
    std::ofstream(target) << "old";
    app.answer_save(target);
    // One character above the 32,767 that a cell can hold, so the error comes from the workbook
    // writer and not from the disk.
    auto reply = export_xlsx(Json::array({Json{{"long", std::string(32768, 'x')}}}), app);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "String exceeds Excel's limit of 32,767 characters.");
    EXPECT_EQ(read_all(target), "old");
    EXPECT_EQ(entries(dir_), 1u);
}

// A full disk, imitated by a file size limit: the write fails part way and
// the file it was to replace stays whole.
TEST_F(ExportCommands, AFailedWriteKeepsTheOldFileAndLeavesNoSideFile) {
    const Json rows = Json::array({Json{{"text", std::string(4096, 'x')}}});
    for (bool csv : {true, false}) {
        const fs::path target = dir_ / (csv ? "old.csv" : "old.xlsx");
        std::ofstream(target) << "old";
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default SIGXFSZ ends the process. When it is ignored, the write beyond the limit
        // fails with an error the command can report.
        auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered, because an unprivileged process can't raise a hard limit
        // again. 256 bytes is far less than the 4096 characters in the one cell.
        small.rlim_cur = 256;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        app.answer_save(target);
        auto reply = csv ? save_csv(rows, app) : export_xlsx(rows, app);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        // The limit and the handler apply to the whole process, so both are put back before the
        // checks, which open files and may print.
        std::signal(SIGXFSZ, old_handler);
        EXPECT_FALSE(reply) << csv;
        EXPECT_EQ(read_all(target), "old");
        // With the old file gone, anything left in the folder must be a side file of the failed
        // export.
        fs::remove(target);
        EXPECT_EQ(entries(dir_), 0u);
    }
}

}  // namespace
