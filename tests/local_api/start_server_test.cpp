/*
 * Checks how parse_allowed_origins splits a comma-separated setting: blanks around an item are
 * dropped and items left empty give no entry, so " , ," yields an empty list.
 */
#include "local_api/start_server.hpp"

#include <gtest/gtest.h>

namespace {

TEST(AllowedOriginsSetting, ListsTheOriginsBetweenCommas) {
    using Origins = std::vector<std::string>;
    struct Case {
        const char* setting;
        Origins origins;
    };
    for (const Case& c : {Case{"", {}},
                          Case{" , ,", {}},
                          Case{"http://127.0.0.1:5173", {"http://127.0.0.1:5173"}},
                          Case{" http://a.test , https://b.test:8443,", {"http://a.test", "https://b.test:8443"}}}) {
        EXPECT_EQ(lexin::local_api::parse_allowed_origins(c.setting), c.origins) << c.setting;
    }
}

}  // namespace
