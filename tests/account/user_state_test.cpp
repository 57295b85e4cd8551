/*
 * Covers the user state as text, as the view made from it, and as a record kept in a store on
 * disk. The plain tests turn a UserState into JSON text and back, and check which texts are
 * refused. The fixture tests join that to the shared record behind user_state(): they save it,
 * restore it or clear it, then compare the record, the file user_state.json and the log output.
 */
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "account/user_state_store.hpp"
#include "account_fixtures.hpp"
#include "temp_folder.hpp"

namespace lexin::account {
namespace {

using json::Json;

// Sets every field to something that a careless round trip would spoil. The email needs escapes
// for a quote, a backslash and a newline, and holds non-ASCII bytes. The balance is -(2^53 + 1),
// which a double cannot hold: passing through one would give -9007199254740992. The zeros and
// false must not be taken for absent values.
UserState full_state() {
    UserState s;
    s.user_id = "42";
    s.email = "a\"b\\c\n@\xe4\xbe\x8b.com";
    s.balance = -9007199254740993;
    s.is_overdue = false;
    s.getuncountedfee = 7;
    s.serverlessurl = "https://gen.example";
    s.single_client_maximum_concurrent_quantity = 3;
    s.selectpagesize = 25;
    s.enorcn = 0;
    s.gettyornormal = 1;
    s.keywordsorprompt = 0;
    s.workingDirectory = "/home/u/\xe5\x9b\xbe";
    return s;
}

TEST(UserStateText, IsTheCompactObjectInDeclaredOrder) {
    EXPECT_EQ(user_state_text(UserState{}),
              R"({"user_id":null,"email":null,"balance":null,"is_overdue":null,"getuncountedfee":null,)"
              R"("serverlessurl":null,"single_client_maximum_concurrent_quantity":null,"selectpagesize":null,)"
              R"("enorcn":null,"gettyornormal":null,"keywordsorprompt":null,"workingDirectory":null})");
    // Non-ASCII characters stay as raw UTF-8 bytes, while the quote, backslash and newline are
    // escaped.
    EXPECT_EQ(user_state_text(full_state()),
              "{\"user_id\":\"42\",\"email\":\"a\\\"b\\\\c\\n@\xe4\xbe\x8b.com\",\"balance\":-9007199254740993,"
              "\"is_overdue\":false,\"getuncountedfee\":7,\"serverlessurl\":\"https://gen.example\","
              "\"single_client_maximum_concurrent_quantity\":3,\"selectpagesize\":25,\"enorcn\":0,"
              "\"gettyornormal\":1,\"keywordsorprompt\":0,\"workingDirectory\":\"/home/u/\xe5\x9b\xbe\"}");
}

TEST(ReadUserState, RoundTripsAndTakesBothForms) {
    EXPECT_EQ(read_user_state(user_state_text(full_state())), full_state());
    // The array form gives the twelve fields by position in declared order: "7" is user_id, 1 is
    // balance and true is is_overdue.
    auto array = read_user_state(R"(["7",null,1,true,null,null,null,null,null,null,null,null])");
    ASSERT_TRUE(array) << array.error().text();
    EXPECT_EQ(array->user_id, "7");
    EXPECT_EQ(array->is_overdue, true);
    // Unknown keys are passed over, null means absent, and spaces around the object are allowed.
    auto partial = read_user_state(R"( {"selectpagesize":25,"other":{"x":[1]},"email":null} )");
    ASSERT_TRUE(partial) << partial.error().text();
    UserState expected;
    expected.selectpagesize = 25;
    EXPECT_EQ(*partial, expected);
}

TEST(ReadUserState, RefusesTheWholeTextOnAnyFault) {
    // A number must be written as an integer, so 1e3 is refused although it equals 1000.
    // 2147483648 is one more than a 32-bit int holds. The arrays have 11 and 13 values, one too
    // few and one too many. A repeated key, text after the object and an object inside a string
    // are faults too.
    const char* refused[] = {
        R"({"is_overdue":1})",
        R"({"email":"a","email":"b"})",
        R"({"balance":"5"})",
        R"({"balance":1.5})",
        R"({"balance":1e3})",
        R"({"enorcn":2147483648})",
        R"({"user_id":42})",
        R"([null,null,null,null,null,null,null,null,null,null,null])",
        R"([null,null,null,null,null,null,null,null,null,null,null,null,null])",
        R"({} x)",
        R"("{}")",
        "",
    };
    for (const char* text : refused) EXPECT_FALSE(read_user_state(text)) << text;
}

TEST(UserView, FillsAbsentFieldsWithTheDefaults) {
    EXPECT_EQ(json::to_text(user_view(UserState{})),
              R"({"email":"User","enorcn":1,"gettyornormal":1,"keywordsorprompt":1,"selectpagesize":10,"workingDirectory":""})");
    // A 0 that was set is kept; only an absent enorcn becomes 1.
    UserState some;
    some.selectpagesize = 25;
    some.enorcn = 0;
    EXPECT_EQ(json::to_text(user_view(some)),
              R"({"email":"User","enorcn":0,"gettyornormal":1,"keywordsorprompt":1,"selectpagesize":25,"workingDirectory":""})");
}

class UserStateStoreTest : public fixtures::TempFolderTest {
protected:
    // The base class goes first because the app handle is built on its folder. The record outlives
    // a single test, so it is emptied here to keep one test's state out of the next.
    void SetUp() override {
        TempFolderTest::SetUp();
        app = std::make_shared<testing::FolderAppHandle>(dir_);
        *user_state()->lock() = UserState{};
    }
    std::string file_text() const {
        std::ifstream in(dir_ / "user_state.json");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Writes straight to the store, past save_user_state, so a test can plant values that a save
    // would not produce.
    void put_saved(const Json& value) {
        auto store = app->open_store(user_state_store_file);
        ASSERT_TRUE(store);
        (*store)->set(user_state_key, value);
    }
    std::shared_ptr<testing::FolderAppHandle> app;
};

TEST_F(UserStateStoreTest, SaveWritesTheTextAsAStringInAPrivateFile) {
    *user_state()->lock() = full_state();
    std::string out = testing::captured_output([&] { ASSERT_TRUE(save_user_state(*app)); });
    EXPECT_EQ(out, "[DEBUG] Saved user state to store\n");
    // The state is stored as a string that itself holds JSON, not as a nested object, so its
    // quotes are escaped once more in the file.
    EXPECT_EQ(Json::parse(file_text()), (Json{{"user_state", user_state_text(full_state())}}));
    struct stat status {};
    ASSERT_EQ(::stat((dir_ / "user_state.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(UserStateStoreTest, RestoreFillsOnlyAnEmptyRecord) {
    put_saved(Json(user_state_text(full_state())));
    std::string out = testing::captured_output([&] { restore_user_state(*app); });
    EXPECT_EQ(out, "[DEBUG] Restored user state from store\n");
    EXPECT_EQ(*user_state()->lock(), full_state());

    // The store still holds full_state() here, so the second restore has a usable value and leaves
    // it aside only because the record is no longer empty.
    UserState signed_in;
    signed_in.user_id = "newer";
    *user_state()->lock() = signed_in;
    testing::captured_output([&] { restore_user_state(*app); });
    EXPECT_EQ(*user_state()->lock(), signed_in) << "a sign-in that finished first is kept";
}

TEST_F(UserStateStoreTest, RestorePassesOverUnusableValuesSilently) {
    // The first value is an object where a string is expected; the other two are strings that
    // read_user_state refuses. The record stays empty throughout, so each restore really gets as
    // far as the saved value.
    for (const Json& saved : {Json::object({{"user_id", "1"}}), Json(R"({"is_overdue":1})"), Json(R"({"email":"a","email":"b"})")}) {
        put_saved(saved);
        std::string out = testing::captured_output([&] { restore_user_state(*app); });
        EXPECT_EQ(out, "") << saved.dump();
        EXPECT_EQ(*user_state()->lock(), UserState{});
    }
}

TEST_F(UserStateStoreTest, ClearEmptiesTheRecordAndEveryKeyOfTheStore) {
    *user_state()->lock() = full_state();
    testing::captured_output([&] { ASSERT_TRUE(save_user_state(*app)); });
    // The saved state is overwritten with a number and a second key is added, so clearing must
    // depend neither on the value's form nor on knowing the key. The file remains, holding an
    // empty object.
    put_saved(Json(1));
    (*app->open_store(user_state_store_file))->set("other", Json(2));
    clear_user_state(*app);
    EXPECT_EQ(*user_state()->lock(), UserState{});
    EXPECT_EQ(file_text(), "{}");
}

}  // namespace
}  // namespace lexin::account
