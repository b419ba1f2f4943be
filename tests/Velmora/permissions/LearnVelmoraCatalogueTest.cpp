// The Learn checklist's records decoded from the backend's JSON.
#include <gtest/gtest.h>

#include <algorithm>

#include "Velmora/permissions/LearnVelmoraTutorial.h"

using namespace velmora;
using app::LearnVelmoraCategory;
using app::LearnVelmoraTutorial;
using Kind = LearnVelmoraCategory::Name::Kind;
using TName = LearnVelmoraTutorial::Name;

namespace {

JSON category(std::string_view json) { return JSON::parse(json); }

TEST(LearnCatalogue, CategoryTypesAreComparedExactlyAndRankTheCategories) {
    struct Case {
        const char* type;
        Kind kind;
        int rank;
        telemetry::MDValues section;
    };
    const Case cases[] = {
        {"Ask Velmora", Kind::ask_velmora, 0, telemetry::MDValues::ask_velmora},
        {"Velmora Dot", Kind::velmora_dot, 1, telemetry::MDValues::velmora_dot},
        {"Meetings", Kind::meetings, 2, telemetry::MDValues::meetings},
        {"Basics", Kind::settings, 3, telemetry::MDValues::settings},
        {"basics", Kind::unknown, 4, telemetry::MDValues::unknown},
        {"Settings", Kind::unknown, 4, telemetry::MDValues::unknown},
        {"Meetings ", Kind::unknown, 4, telemetry::MDValues::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const auto decoded = LearnVelmoraCategory::decode(category(
            std::string(R"({"type": ")") + c.type + R"(", "icon": "https://x.example/i.png", "tutorials": [], "id": 17})"));
        ASSERT_TRUE(decoded) << decoded.error().text();
        EXPECT_EQ((*decoded)->id, c.type);
        EXPECT_EQ((*decoded)->name.kind, c.kind);
        EXPECT_EQ((*decoded)->name.text, c.kind == Kind::unknown ? c.type : "");
        EXPECT_EQ((*decoded)->name.sortRank(), c.rank);
        EXPECT_EQ((*decoded)->name.telemetrySection(), c.section);
        EXPECT_TRUE((*decoded)->tutorials.empty());
        EXPECT_FALSE((*decoded)->description);
    }
}

TEST(LearnCatalogue, ABadTutorialFailsItsCategoryWhileBadOptionalFieldsOnlyLoseThemselves) {
    const std::string good = R"({"id": "A1", "title": "Ask", "details": "Ask anything", "completed": false})";
    auto withTutorial = [](const std::string& tutorial) {
        return R"({"type": "Ask Velmora", "icon": "https://x.example/i.png", "tutorials": [)" + tutorial + "]}";
    };
    struct Case {
        const char* name;
        std::string json;
        std::string error; // "" when it decodes
    };
    const Case cases[] = {
        {"an empty icon", R"({"type": "Basics", "icon": "", "tutorials": []})", "icon url not valid"},
        {"no icon: reported before the missing type", R"({"tutorials": []})", "No value associated with key \"icon\"."},
        {"an unknown identifier", withTutorial(R"({"id": "A5", "title": "t", "details": "d", "completed": true})"),
         "could not convert id A5 to valid type"},
        {"a case name is no identifier", withTutorial(R"({"id": "ask_velmora", "title": "t", "details": "d", "completed": true})"),
         "could not convert id ask_velmora to valid type"},
        {"completed as a number", withTutorial(R"({"id": "A1", "title": "t", "details": "d", "completed": 1})"),
         "Expected to decode Bool but found something else."},
        {"no details", withTutorial(R"({"id": "A1", "title": "t", "completed": true})"), "No value associated with key \"details\"."},
        {"a description of another kind", R"({"type": "Basics", "icon": "https://x.example/i.png", "tutorials": [], "description": 5})", ""},
        {"a tutorial without a video", withTutorial(good), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = LearnVelmoraCategory::decode(JSON::parse(c.json));
        if (c.error.empty()) {
            EXPECT_TRUE(decoded) << decoded.error().text();
        } else {
            ASSERT_FALSE(decoded);
            EXPECT_EQ(decoded.error().description, c.error);
        }
    }
    // The unknown identifier's error names "name", not "id".
    const auto bad = LearnVelmoraTutorial::decode(JSON::parse(R"({"id": "A5", "title": "t", "details": "d", "completed": true})"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().codingPath, std::vector<std::string>{"name"});
    EXPECT_EQ(bad.error().kind, app::LearnVelmoraDecodingError::Kind::valueNotFound);
}

TEST(LearnCatalogue, TutorialsCarryTheirKindVideoAndButtonTitle) {
    struct Case {
        const char* json;
        TName name;
        bool hasVideo;
    };
    const Case cases[] = {
        {R"({"id": "M2", "title": "t", "details": "d", "completed": true, "video": "https://v.example/m2", "name": "x"})",
         TName::open_meeting, true},
        {R"({"id": "M4", "title": "t", "details": "d", "completed": false, "video": 5})", TName::manual_transcribe, false},
        {R"({"id": "B3", "title": "t", "details": "d", "completed": false, "video": "not an address"})", TName::privacy_faq, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto t = LearnVelmoraTutorial::decode(JSON::parse(c.json));
        ASSERT_TRUE(t) << t.error().text();
        EXPECT_EQ((*t)->name, c.name);
        EXPECT_EQ((*t)->video.has_value(), c.hasVideo);
        EXPECT_EQ((*t)->buttonTitle, "Mark as completed");
    }
    // Every identifier names its case, and back.
    for (auto name : LearnVelmoraTutorial::allNames()) {
        EXPECT_EQ(LearnVelmoraTutorial::nameFromTutorialId(LearnVelmoraTutorial::tutorialId(name)), name);
        EXPECT_FALSE(LearnVelmoraTutorial::nameFromTutorialId(LearnVelmoraTutorial::rawValue(name)));
    }
    EXPECT_EQ(LearnVelmoraTutorial::allNames().size(), 14u);
}

TEST(LearnCatalogue, TutorialsAreEqualByIdentifierAndOpenOnesSortFirstKeepingTheirOrder) {
    auto make = [](const char* id, bool completed) {
        return std::make_shared<LearnVelmoraTutorial>(id, *LearnVelmoraTutorial::nameFromTutorialId(id), "t", "d", std::nullopt,
                                                      completed);
    };
    EXPECT_EQ(*make("A1", false), *make("A1", true));
    std::vector<std::shared_ptr<LearnVelmoraTutorial>> list = {make("A1", false), make("A2", true), make("A3", false),
                                                               make("A4", true), make("B1", false)};
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return LearnVelmoraTutorial::comesBefore(*a, *b); });
    std::vector<std::string> ids;
    for (const auto& t : list) ids.push_back(t->id);
    EXPECT_EQ(ids, (std::vector<std::string>{"A1", "A3", "B1", "A2", "A4"}));
}

} // namespace
