#include <gtest/gtest.h>

#include "Platform/sim/SimulatedClock.h"
#include "Zudevoz/events/Event.h"
#include "Zudevoz/events/Snapshot.h"

namespace event_test {

using namespace zudevoz;
using velmora::JSON;
using Kind = Event::Name::Kind;

namespace {
JSON roundTrip(const JSON& j) { return JSON::parse(*j.rawString()); }
} // namespace

TEST(EventTest, IdsCountFromZeroAndDecideEquality) {
    Event a({Kind::captureStart}, Event::Sensor::zudevozSensor, JSON());
    Event b({Kind::captureStop}, Event::Sensor::zudevozSensor, JSON());
    EXPECT_EQ(a.id, 0);
    EXPECT_EQ(b.id, 1);
    EXPECT_FALSE(a == b);
    auto decoded = Event::fromJSON(roundTrip(a.toJSON()));
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(**decoded == a);
    EXPECT_EQ(Event::eventID().load(), 1) << "decoding does not use the counter";
}

// Read durations and the backend's timeline come from these times: they
// follow the platform clock, as everything that measures time does.
TEST(EventTest, TakesItsTimeFromThePlatformClock) {
    auto clock = velmora::platform::sim::SimulatedClock::current();
    clock->freeze();
    const auto morning = QDateTime::fromString("2024-03-05T08:30:00Z", Qt::ISODate);
    clock->set(morning);
    Event first({Kind::captureStart}, Event::Sensor::zudevozSensor, JSON());
    clock->advance(90);
    Event second({Kind::captureStop}, Event::Sensor::zudevozSensor, JSON());
    EXPECT_EQ(first.timestamp.toString(Qt::ISODate), "2024-03-05T08:30:00Z");
    EXPECT_EQ(second.timestamp.toString(Qt::ISODate), "2024-03-05T08:31:30Z");
    auto decoded = Event::fromJSON(roundTrip(second.toJSON()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ((*decoded)->timestamp.toString(Qt::ISODate), "2024-03-05T08:31:30Z");
}

TEST(EventTest, TypesAndRecordIds) {
    Event spaces({Kind::spacesSwitch, "ignored"}, Event::Sensor::spacesSystem, JSON());
    EXPECT_FALSE(spaces.dorId);
    EXPECT_EQ(spaces.type, Event::Type::contextual);
    Event stop({Kind::captureStop}, Event::Sensor::zudevozSensor, JSON());
    EXPECT_EQ(stop.type, Event::Type::core);
    EXPECT_EQ(stop.readableDescription(), "paused Velmora");
    EXPECT_EQ(typeOf(Kind::link), Event::Type::semantic);
    EXPECT_EQ(typeOf(Kind::applicationSwitch), Event::Type::contextual);
    EXPECT_TRUE(stop.deviceId);
}

TEST(EventTest, JSONShapeKeyForKey) {
    Event e({Kind::itemSwitch}, Event::Sensor::dorManager, JSON::makeDictionary({{"toTitle", "Plan"}}));
    JSON j = roundTrip(e.toJSON());
    std::vector<std::string> keys;
    j.forEachMember([&](std::string_view k, const JSON&) { keys.emplace_back(k); });
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "type", "name", "timestamp", "metadata", "sensor", "event_id", "dor_id",
                                              "device_id", "snapshot"}));
    EXPECT_EQ(j["name"].stringValue(), "item-switch");
    EXPECT_EQ(j["type"].stringValue(), "contextual");
    EXPECT_EQ(j["sensor"].stringValue(), "DORManager");
    EXPECT_TRUE(j["dor_id"].isNull() && j["dor_id"].exists());
    EXPECT_TRUE(j["snapshot"].isNull() && j["snapshot"].exists());
    auto back = Event::fromJSON(j);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)->name, (Event::Name{Kind::itemSwitch, std::nullopt}));
    EXPECT_EQ((*back)->metadata.load()["toTitle"].stringValue(), "Plan");
}

TEST(EventTest, NameAliasesAndRefusals) {
    struct Case {
        const char* text;
        std::optional<std::string> dor;
        std::optional<Kind> expected;
    } cases[] = {
        {"clipboard-paste", "d", Kind::pasteClipboard},
        {"paste-clipboard", "d", Kind::pasteClipboard},
        {"link-clicked", "d", Kind::link},
        {"link", "d", Kind::link},
        {"item-switch", "d", Kind::itemSwitch},
        {"item-switch", std::nullopt, Kind::itemSwitch},
        {"window-create", std::nullopt, std::nullopt},
        {"spaces-switch", "d", std::nullopt},
        {"spaces-switch", std::nullopt, Kind::spacesSwitch},
        {"Seen", "d", std::nullopt},
    };
    for (const auto& c : cases) {
        auto n = Event::Name::fromRaw(c.text, c.dor);
        EXPECT_EQ(n ? std::optional<Kind>(n->kind) : std::nullopt, c.expected) << c.text;
    }
    EXPECT_EQ((Event::Name{Kind::pasteClipboard, "d"}).rawValue(), "clipboard-paste");
}

TEST(EventTest, DecodingFailuresAndTolerance) {
    Event e({Kind::windowCreate, "dor1"}, Event::Sensor::windowSystem, JSON::makeDictionary({}));
    JSON good = roundTrip(e.toJSON());

    JSON noDor = good;
    noDor.set({"dor_id"}, JSON());
    auto r = Event::fromJSON(noDor);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("unable to decode event window-create")) << r.error();

    JSON wrongCase = good;
    wrongCase.set({"type"}, "Core");
    EXPECT_FALSE(Event::fromJSON(wrongCase));

    JSON tolerant = good;
    tolerant.set({"event_id"}, 42);
    tolerant.set({"snapshot"}, JSON::makeDictionary({{"dor_id", "x"}}));
    auto t = Event::fromJSON(tolerant);
    ASSERT_TRUE(t);
    EXPECT_FALSE((*t)->eventId.load());
    EXPECT_FALSE((*t)->snapshot.load());
    EXPECT_EQ((*t)->dorId, "dor1");
}

TEST(EventTest, ReadableSentencesEscapeValues) {
    struct Case {
        Kind kind;
        const char* dor;
        JSON meta;
        std::string expected;
    } cases[] = {
        {Kind::applicationSwitch, "d", JSON::makeDictionary({{"fromApp", "Mail"}, {"toApp", "Notes"}}),
         "switched from application <b>Mail</b> to <b>Notes</b>"},
        {Kind::read, "d", JSON::makeDictionary({{"title", "Plan"}, {"duration", 12}}), "read <b>Plan</b> for <b>12</b> seconds"},
        {Kind::itemSwitch, nullptr, JSON::makeDictionary({{"toTitle", "B"}}), "switched from <b></b> to  <b>B</b>"},
        {Kind::browserTabCreate, "d", JSON::makeDictionary({{"title", "x"}}), "created browser tab"},
        {Kind::seen, "d", JSON::makeDictionary({{"title", "<img src=x onerror=alert(1)> & co"}}),
         "seen <b>&lt;img src=x onerror=alert(1)&gt; &amp; co</b>"},
    };
    for (const auto& c : cases) {
        Event::Name name{c.kind, c.dor ? std::optional<std::string>(c.dor) : std::nullopt};
        Event e(name, Event::Sensor::attention, c.meta);
        EXPECT_EQ(e.readableDescription(), c.expected);
    }
}

}  // namespace event_test
