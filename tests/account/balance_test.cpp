/*
 * Checks three pure steps around the account balance: choosing an address from a balance record,
 * copying the record into the user's state, and comparing version texts. Tables hold the inputs
 * and expected results. The choice feeds the copy, so an address that comes out empty there leaves
 * the state's earlier one in place.
 */
#include <gtest/gtest.h>

#include "account/balance.hpp"
#include "account/client_version.hpp"
#include "account_fixtures.hpp"

namespace lexin::account {
namespace {

// Fixes the numbers and the overdue flag, so cases differ only in the two addresses and the copy
// test knows what to expect.
BalanceData record(std::optional<std::string> for_version, std::optional<std::string> general) {
    return BalanceData{5, 1, true, 3, std::move(for_version), std::move(general)};
}

TEST(ChooseAiBaseUrl, CleansEachCandidateAndFallsBackWhenOneComesOutEmpty) {
    struct Case {
        std::optional<std::string> for_version, general;
        std::string chosen;
    };
    const Case cases[] = {
        {" `https://a` ", "https://b", "https://a"},
        {std::nullopt, "  https://b\t", "https://b"},
        {"   ", "https://b", "https://b"},
        {"``", "https://b", "https://b"},
        {" `` ", " ` ` ", ""},
        {"`https://a b`", std::nullopt, "https://a b"},
        {std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_ai_base_url(record(c.for_version, c.general)), c.chosen)
            << c.for_version.value_or("(none)") << " / " << c.general.value_or("(none)");
    }
}

TEST(CopyBalance, TakesTheAccountValuesAndOnlyANonEmptyAddress) {
    UserState state;
    state.serverlessurl = "https://earlier";
    // Unlike the record's 3, so the two copy modes can be told apart: 9 must survive the first and
    // give way in the second.
    state.single_client_maximum_concurrent_quantity = 9;
    std::string out = testing::captured_output(
        [&] { copy_balance(state, record("``", std::nullopt), BalanceCopy::without_concurrency, "[X] "); });
    // The address is logged only when it is taken over, so an empty one prints nothing.
    EXPECT_EQ(out, "");
    EXPECT_EQ(state.balance, 5);
    EXPECT_EQ(state.getuncountedfee, 1);
    EXPECT_EQ(state.is_overdue, true);
    EXPECT_EQ(state.serverlessurl, "https://earlier");
    EXPECT_EQ(state.single_client_maximum_concurrent_quantity, 9);
    out = testing::captured_output(
        [&] { copy_balance(state, record("https://new", std::nullopt), BalanceCopy::with_concurrency, "[X] "); });
    EXPECT_EQ(out, "[X] https://new\n");
    EXPECT_EQ(state.serverlessurl, "https://new");
    EXPECT_EQ(state.single_client_maximum_concurrent_quantity, 3);
}

TEST(ClientVersion, ComparesNumbersOverTheShorterList) {
    struct Case {
        const char* latest;
        bool newer;
    };
    const Case cases[] = {
        {"1.0.10", true}, {"1.1", true},     {"1.0.8", false}, {"1.0.9", false},  {"1.0.9.1", false},
        {"2.0.0-beta", true}, {"x2.0", false}, {"+1.+0.+10", true}, {"", false}, {"1.0.99999999999", false},
        {"1.0.4294967295", true}, {"1..10", true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_newer_version(c.latest), c.newer) << c.latest;
    EXPECT_EQ(version_numbers("2.0.0-beta"), (std::vector<std::uint32_t>{2, 0}));
    EXPECT_EQ(version_numbers("x2.0"), (std::vector<std::uint32_t>{0}));
    // " 2", "-3" and "++4" are dropped for their blank, minus and double plus; a single plus is
    // accepted, as the table shows.
    EXPECT_EQ(version_numbers("1. 2.-3.++4.5"), (std::vector<std::uint32_t>{1, 5}));
}

}  // namespace
}  // namespace lexin::account
