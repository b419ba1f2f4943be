#include <gtest/gtest.h>

#include "Zudevoz/databases/ThreadMessage.h"

using zudevoz::ThreadMessage;
using velmora::JSON;

namespace {
std::string text(const ThreadMessage& m) { return *JSON(m.toJSON()).rawString({.sortedKeys = true}); }
} // namespace

TEST(ThreadMessage, JSONKeepsEveryKeyOfSenderAndTimeButOnlyTheRecipientsSetFields) {
    ThreadMessage full{
        .from = {"Ann Lee", "ann@example.com", "email", true},
        .to = {"Quarterly plan", {{"Bob", "bob@example.com", "email"}, {std::nullopt, "cy@example.com", std::nullopt}, {}}},
        .time = {1700000000.0, 1700000005.5, std::nullopt},
        .body = "See attached",
        .isDraft = true,
    };
    EXPECT_EQ(text(full),
              R"({"body":"See attached","from":{"display_name":"Ann Lee","id_type":"email","is_me":true,"unique_id":"ann@example.com"},)"
              R"("is_draft":true,"time":{"read":null,"received":1700000005.5,"sent":1700000000},)"
              R"("to":{"label":"Quarterly plan","recipients":[{"display_name":"Bob","id_type":"email","unique_id":"bob@example.com"},)"
              R"({"unique_id":"cy@example.com"},{}]}})");

    ThreadMessage bare{.from = {"", std::nullopt, std::nullopt, std::nullopt}, .to = {"", {}}, .time = {}, .body = "", .isDraft = false};
    EXPECT_EQ(text(bare), R"({"body":"","from":{"display_name":"","id_type":null,"is_me":null,"unique_id":null},"is_draft":false,)"
                          R"("time":{"read":null,"received":null,"sent":null},"to":{"label":"","recipients":[]}})");
}

TEST(ThreadMessage, DescriptionStartsWithTheFirstTimeSet) {
    struct Case {
        ThreadMessage::Time time;
        std::string body;
        std::string description;
    };
    const std::vector<Case> cases = {
        {{1700000000.0, 5.0, 6.0}, "Hi", "1700000000.0 Ann Hi"},
        {{std::nullopt, 1700000000.25, 6.0}, "Hi", "1700000000.25 Ann Hi"},
        {{std::nullopt, std::nullopt, 6.0}, "Hi", "6.0 Ann Hi"},
        {{}, "Hi", "0.0 Ann Hi"},
        {{}, "", "0.0 Ann "},
        {{0.1, std::nullopt, std::nullopt}, "x", "0.1 Ann x"},
        {{-2.5, std::nullopt, std::nullopt}, "x", "-2.5 Ann x"},
        {{0.0001, std::nullopt, std::nullopt}, "x", "0.0001 Ann x"},
        {{0.000015, std::nullopt, std::nullopt}, "x", "1.5e-05 Ann x"},
        {{1e15, std::nullopt, std::nullopt}, "x", "1000000000000000.0 Ann x"},
        {{1e16, std::nullopt, std::nullopt}, "x", "1e+16 Ann x"},
    };
    for (const auto& c : cases) {
        ThreadMessage m{.from = {"Ann", std::nullopt, std::nullopt, std::nullopt}, .to = {}, .time = c.time, .body = c.body};
        EXPECT_EQ(m.description(), c.description);
    }
}
