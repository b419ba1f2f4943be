#include <gtest/gtest.h>

#include "EventSensorTesting.h"
#include "Zudevoz/sensors/CalendarInviteSensor.h"
#include "Zudevoz/sensors/MeetingEventSensor.h"
#include "support/CaptureEnvironment.h"

using namespace zudevoz;
using namespace zudevoz::test;
using velmora::JSON;
using velmora::VelmoraNotifications;

namespace {

void post(VelmoraNotifications::Case name, const JSON& metadata) {
    VelmoraNotifications::post(name, nullptr, VelmoraNotifications::UserInfo{{"metadata", metadata}});
}
JSON parse(const char* text) { return JSON::parse(text); }
// What the sensor wrote, without what the event log adds when it takes the snapshot.
JSON sensorMetadata(const std::shared_ptr<Event>& e) {
    JSON out = JSON::makeDictionary({});
    e->metadata.load().forEachMember([&](std::string_view key, const JSON& value) {
        if (key != "blocked" && key != "snapshot_id") out.set({std::string(key)}, value);
    });
    return out;
}

class EventSourcesTest : public ::testing::Test {
protected:
    EventSourcesTest() { MeetingEventSensor::delay = 0.1; }
    ~EventSourcesTest() override { MeetingEventSensor::delay = 3.0; }

    CaptureEnvironment env;
    EventRecorder recorder;
    std::shared_ptr<DOR> invite = liveRecord("Invitation: Design review", QUrl("https://calendar.example.com/event?eid=1"), 4001,
                                             "com.google.Chrome");
    std::shared_ptr<DOR> call = liveRecord("Weekly sync", QUrl("https://meet.example.com/abc-defg"), 4002, "com.google.Chrome");
};

} // namespace

TEST_F(EventSourcesTest, InvitationsOpenAndCloseOnTheRecordOfTheirWindow) {
    CalendarInviteSensor sensor;
    // A close with nothing opened before raises nothing.
    post(VelmoraNotifications::closeCalendarInvite, parse(R"({"windowId": 4001})"));
    const auto opened = parse(R"({"windowId": 4001, "app": "com.google.Chrome", "title": "Design review", "extra": [1, 2]})");
    post(VelmoraNotifications::openCalendarInvite, opened);
    // The close names another window: it still closes the invitation opened last.
    post(VelmoraNotifications::closeCalendarInvite, parse(R"({"windowId": 4002})"));
    const auto events = recorder.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->name.rawValue(), "calendar-invite-open");
    EXPECT_EQ(events[0]->dorId, invite->id);
    EXPECT_EQ(sensorMetadata(events[0]), opened);
    EXPECT_EQ(rawValue(events[0]->sensor), "CalendarInviteSensor");
    EXPECT_EQ(events[1]->name.rawValue(), "calendar-invite-close");
    EXPECT_EQ(events[1]->dorId, invite->id);
    EXPECT_EQ(sensorMetadata(events[1]), parse(R"({"windowId": 4002})"));
}

TEST_F(EventSourcesTest, NoticesThatNameNoWindowRaiseNothing) {
    CalendarInviteSensor invites;
    MeetingEventSensor meetings;
    const char* payloads[] = {
        R"({"app": "x"})",                  // no window
        R"({"windowId": "4001"})",          // not a number
        R"({"windowId": 4001.5})",          // not a whole number
        R"({"windowId": -1})",              // below every window number
        R"({"windowId": 4294971297})",      // 2^32 + 4001 would narrow to window 4001
        R"({"windowId": 9})",               // a window without a record
        R"({"windowId": true})",
    };
    for (const char* payload : payloads) {
        post(VelmoraNotifications::openCalendarInvite, parse(payload));
        post(VelmoraNotifications::enterMeeting, parse(payload));
    }
    VelmoraNotifications::post(VelmoraNotifications::openCalendarInvite);
    VelmoraNotifications::post(VelmoraNotifications::enterMeeting, nullptr, VelmoraNotifications::UserInfo{{"metadata", std::string("x")}});
    serveMainQueueFor(400ms);
    EXPECT_TRUE(recorder.events().empty());
    EXPECT_EQ(windowNumberOf(parse(R"({"windowId": 4294967295})")), 4294967295u);
    EXPECT_EQ(windowNumberOf(parse(R"({"windowId": 0})")), 0u);
    EXPECT_EQ(windowNumberOf(parse(R"({"windowId": 4002.0})")), 4002u);
}

TEST_F(EventSourcesTest, MeetingsAreRaisedAfterTheirDelayAndALeaveRepeatsItsEnter) {
    MeetingEventSensor sensor;
    post(VelmoraNotifications::enterMeeting, parse(R"({"windowId": 4002, "app": "us.zoom.xos", "platform": "Zoom", "source": "detector"})"));
    // Posted at once after the enter, and still raised after it.
    post(VelmoraNotifications::leaveMeeting, parse(R"({"windowId": 4001, "source": "detector"})"));
    EXPECT_TRUE(recorder.events().empty()) << "nothing before the delay";
    awaitEvents(recorder, "meeting-leave", 1);
    const auto events = recorder.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->name.rawValue(), "meeting-enter");
    EXPECT_EQ(events[0]->dorId, call->id);
    EXPECT_EQ(rawValue(events[0]->sensor), "MeetingEventSensor");
    EXPECT_EQ(sensorMetadata(events[0]), parse(R"({"title": "Weekly sync", "app": "com.google.Chrome", "source": "Zoom"})"));
    EXPECT_EQ(events[1]->name.rawValue(), "meeting-leave");
    EXPECT_EQ(events[1]->dorId, call->id);
    EXPECT_EQ(sensorMetadata(events[1]), parse(R"({"title": "Weekly sync", "app": "com.google.Chrome", "source": "detector"})"));
}

TEST_F(EventSourcesTest, ALeaveWithoutAnEnterRaisesNothing) {
    MeetingEventSensor sensor;
    post(VelmoraNotifications::leaveMeeting, parse(R"({"windowId": 4002})"));
    serveMainQueueFor(400ms);
    EXPECT_TRUE(recorder.named("meeting-leave").empty());
}

TEST_F(EventSourcesTest, AnEndedSensorRaisesNothingMore) {
    {
        CalendarInviteSensor invites;
        MeetingEventSensor meetings;
    }
    CalendarInviteSensor replacement;
    post(VelmoraNotifications::openCalendarInvite, parse(R"({"windowId": 4001})"));
    post(VelmoraNotifications::enterMeeting, parse(R"({"windowId": 4002})"));
    serveMainQueueFor(400ms);
    // One open from the sensor in place; no meeting at all.
    EXPECT_EQ(recorder.named("calendar-invite-open").size(), 1u);
    EXPECT_TRUE(recorder.named("meeting-enter").empty());
}
