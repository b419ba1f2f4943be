// Meeting results: their platform, duration texts and speakers, and the
// view model that loads a meeting and its calendar event from the fake backend.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "Velmora/meetings/MeetingV2.h"
#include "Velmora/memory/MemoryMeetingItem.h"
#include "VelmoraKit/ui/ImageHelpers.h"
#include "support/CaptureEnvironment.h"
#include "support/Gallery.h"
#include "support/MainQueue.h"
#include "support/MeetingBackend.h"
#include "support/MemoryBackend.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Loading = MemoryMeetingItemViewModel::LoadingState;
using SpeakerType = MeetingSpeaker::SpeakerType;

namespace {

std::shared_ptr<MemoryMeetingItem> meetingItem(const std::string& id, const std::string& platform = "zoom",
                                               const std::string& bundle = "us.zoom.xos") {
    MemoryBackend::Item item{.id = id, .title = "Standup", .bundleIdentifier = bundle, .type = "transcription", .platform = platform};
    auto decoded = MemoryMeetingItem::decode(JSON::parse(QJsonDocument(MemoryBackend::data(item)).toJson().toStdString()));
    EXPECT_TRUE(decoded.has_value());
    return decoded ? *decoded : nullptr;
}

} // namespace

TEST(MemoryMeetingItem, DurationTexts) {
    const std::pair<std::optional<double>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt},  {0, "0 seconds"},      {1, "1 seconds"},           {45, "45 seconds"},
        {59, "59 seconds"},            {59.9, "59 seconds"},  {60, "1 min"},              {150, "2 mins"},
        {3600, "1 hr"},                {3630, "1 hr"},        {3900, "1 hr & 5 mins"},    {7200, "2 hrs"},
        {7260, "2 hrs & 1 min"},       {90000, "1 hr"},       {86430, "86430 seconds"},   {-30, "-30 seconds"},
    };
    for (const auto& [seconds, text] : cases) {
        SCOPED_TRACE(seconds.value_or(-1));
        EXPECT_EQ(MemoryMeetingItem::durationText(seconds), text);
    }
}

TEST(MemoryMeetingItem, DecodesThePlatformFirstAndFallsBackToTheApplicationIcon) {
    useSourceResources();
    struct Case {
        const char* platform;
        std::optional<MeetingPlatform> expected;
        bool platformIcon;
    };
    const Case cases[] = {
        {"zoom", MeetingPlatform::zoom, true},
        {"microsoft_teams2", MeetingPlatform::microsoft_teams2, true},
        {"all", MeetingPlatform::all, false},
        {"hangouts", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        auto item = meetingItem("m", c.platform, "com.example.none");
        ASSERT_TRUE(item);
        EXPECT_EQ(item->platformIdentifier, c.platform);
        EXPECT_EQ(item->platform, c.expected);
        const bool isDefault = item->icon().bitmap() == NSImage::defaultAppIcon().bitmap();
        EXPECT_EQ(isDefault, !c.platformIcon);
        EXPECT_FALSE(item->details.value().loaded);
        EXPECT_FALSE(item->durationText());
    }
    // "platform" is required and read before anything else.
    for (const char* json : {R"({"id": "m"})", R"({"id": "m", "platform": 3, "title": "t"})"}) {
        auto item = MemoryMeetingItem::decode(JSON::parse(json));
        ASSERT_FALSE(item.has_value());
        EXPECT_NE(item.error().description().find("platform"), std::string::npos) << item.error().description();
    }
}

TEST(MemoryMeetingItem, SpeakersAreOnePerLetterConfirmedFirstThenByName) {
    MeetingV2 meeting;
    meeting.speakerLabels = {"Speaker_C", "Speaker_A", "Speaker A", "Speaker_B", "Speaker_D", "Grace"};
    meeting.userSpeakers = std::map<std::string, std::string>{{"A", "Ada"}, {"D", "Bea"}};
    meeting.systemSpeakers = std::map<std::string, std::string>{{"B", "Bob"}, {"A", "Alan"}};
    const auto speakers = MemoryMeetingItem::speakers(meeting);
    struct Expected {
        std::optional<std::string> user;
        std::optional<std::string> system;
        SpeakerType type;
    };
    const std::vector<Expected> expected{
        {"Ada", "Alan", SpeakerType::confirmed},
        {"Bea", std::nullopt, SpeakerType::confirmed},
        {std::nullopt, "Bob", SpeakerType::unconfirmed},
        {std::nullopt, std::nullopt, SpeakerType::unknown},
        {std::nullopt, std::nullopt, SpeakerType::unknown},
    };
    ASSERT_EQ(speakers.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(speakers[i].userProvidedLabel, expected[i].user);
        EXPECT_EQ(speakers[i].systemProvidedLabel, expected[i].system);
        EXPECT_EQ(speakers[i].type, expected[i].type);
        EXPECT_EQ(speakers[i].label, "");
        EXPECT_EQ(speakers[i].id.size(), 16u);
    }
    EXPECT_TRUE(MemoryMeetingItem::speakers(MeetingV2{}).empty());
}

class MeetingItemLoading : public ::testing::Test {
protected:
    FakeBackend& backend() { return env.cloud.backend; }
    // A meeting of 1 h 2 min 5 s whose speakers are A (named by the user) and B (suggested).
    void addMeeting(const std::string& id, std::optional<std::string> calendarEventId) {
        JSON record = MeetingBackend::recordJSON(MeetingBackend::Meeting{
            .id = id, .duration = 3725, .userSpeakers = {{"A", "Ada"}}, .systemSpeakers = {{"B", "Bob"}}});
        record.set({"speaker_labels"}, JSON(JSON::Array{JSON("Speaker_A"), JSON("Speaker_B")}));
        if (calendarEventId) record.set({"calendar_event_id"}, JSON(*calendarEventId));
        meetings.addRecord(record);
    }
    bool settled(MemoryMeetingItemViewModel& model) {
        return drainMainQueue([&] { return model.loadingState.value().finishedLoading(); });
    }

    zudevoz::test::CaptureEnvironment env;
    MeetingBackend meetings{env.cloud.backend};
};

TEST_F(MeetingItemLoading, LoadsTheMeetingThenItsCalendarTitleEvenWhenNobodyKeepsTheModel) {
    addMeeting("m1", "cal-1");
    backend().on("GET", "/v1/calendar/event/cal-1", FakeBackend::Reply::json(200, R"({"result": {"title": "Weekly <b>sync</b>"}})"));
    auto item = meetingItem("m1");
    auto model = MemoryMeetingItemViewModel::create(item);
    EXPECT_TRUE(model->loadingState.value().is<Loading::Loading>());
    std::weak_ptr<MemoryMeetingItemViewModel> weak = model;
    model.reset(); // the tile is gone; the request still fills the shared item
    ASSERT_TRUE(drainMainQueue([&] { return item->details.value().calendarEventTitle.has_value(); }));
    const auto d = item->details.value();
    EXPECT_TRUE(d.loaded);
    EXPECT_EQ(d.calendarEventTitle, std::optional<std::string>("Weekly <b>sync</b>"));
    ASSERT_EQ(d.speakers.size(), 2u);
    EXPECT_EQ(d.speakers[0].userProvidedLabel, std::optional<std::string>("Ada"));
    EXPECT_EQ(d.speakers[1].type, SpeakerType::unconfirmed);
    EXPECT_EQ(item->durationText(), std::optional<std::string>("1 hr & 2 mins"));
    EXPECT_TRUE(drainMainQueue([&] { return weak.expired(); }));
}

TEST_F(MeetingItemLoading, OutcomesOfTheMeetingAndCalendarRequests) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> script;
        bool success;
        const char* logKey;
        std::size_t calendarRequests;
    };
    const Case cases[] = {
        {"no calendar event: one request", [this](const std::string& id) { addMeeting(id, std::nullopt); }, true, nullptr, 0},
        {"calendar fails: only logged",
         [this](const std::string& id) {
             addMeeting(id, "cal-x");
             backend().on("GET", "/v1/calendar/event/cal-x", FakeBackend::Reply::json(500, "{}"));
         },
         true, "failDecodeMeetingV2", 1},
        {"meeting fails", [this](const std::string& id) { backend().on("GET", QString::fromStdString("/v1/meeting/" + id), FakeBackend::Reply::json(500, "{}")); }, false, "failFetchMeeting", 0},
        {"no transcript", [this](const std::string& id) { backend().on("GET", QString::fromStdString("/v1/meeting/" + id), FakeBackend::Reply::json(200, R"({"other": 1})")); }, false,
         "failDecodeMeetingV2", 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = "m" + std::to_string(++n);
        backend().clearRequests();
        c.script(id);
        auto item = meetingItem(id);
        auto model = MemoryMeetingItemViewModel::create(item);
        ASSERT_TRUE(settled(*model));
        drainMainQueue([&] { return backend().requests().size() >= 1 + c.calendarRequests; }, std::chrono::seconds(5));
        EXPECT_TRUE(item->details.value().loaded);
        EXPECT_EQ(model->loadingState.value().is<Loading::Success>(), c.success);
        EXPECT_EQ(item->details.value().speakers.empty(), !c.success);
        EXPECT_FALSE(item->details.value().calendarEventTitle);
        if (c.logKey) {
            EXPECT_TRUE(drainMainQueue([&] { return loggedContaining(std::string("<") + c.logKey + ">"); }, std::chrono::seconds(5)));
        }
        EXPECT_EQ(backend().requests(QString::fromStdString("/v1/meeting/" + id)).size(), 1u);
        std::size_t calendar = 0;
        for (const auto& r : backend().requests())
            if (r.path.startsWith("/v1/calendar/event/")) ++calendar;
        EXPECT_EQ(calendar, c.calendarRequests);
    }
}
