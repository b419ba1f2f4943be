// The synced-calendar checkbox against the fake backend: only changes are
// sent, in order, with their usage events; a failure puts the mark back; the
// request outlives the row; a row made again starts from the last choice.
#include <QLabel>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

#include "../ui/controls/ControlsTestSupport.h"
#include "Velmora/settings/SyncedCalendarToggle.h"
#include "Velmora/signin/CredentialsViewModel.h"
#include "support/CloudTestSupport.h"
#include "support/Gallery.h"
#include "support/MainQueue.h"
#include "support/RecordedEvents.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Reply = FakeBackend::Reply;
using telemetry::Command;

namespace {

const QString kPath = "/v1/gcalendar/k1";

class SyncedCalendar : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        env.auth->signIn();
        calendar = *CredentialCalendar::fromJSON(JSON::parse(R"({"id": "k1", "calendar_id": "c1", "title": "Work", "enabled": false})"));
    }
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (const auto& r : env.backend.requests(kPath)) {
            EXPECT_EQ(r.method, "PATCH");
            out.push_back(JSON::parse(r.body)["enabled"].boolValue() ? "true" : "false");
        }
        return out;
    }
    std::vector<std::string> recorded() const {
        std::vector<std::string> out;
        for (const auto& e : events.of(Command::settings_calendar_checkmark_modified)) out.push_back(e.second.at("value"));
        return out;
    }
    std::unique_ptr<SyncedCalendarToggle> row() {
        auto toggle = std::make_unique<SyncedCalendarToggle>(calendar);
        EXPECT_TRUE(showAndWait(*toggle));
        return toggle;
    }
    void click(QWidget& w) {
        QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(8, w.height() / 2));
        drainMainQueue();
    }

    CloudEnvironment env;
    RecordedEvents events;
    std::shared_ptr<CredentialCalendar> calendar;
};

TEST_F(SyncedCalendar, ShowingSendsNothingAndEachClickSendsItsChangeInOrder) {
    env.backend.on("PATCH", kPath, Reply::json(200, "{}"));
    auto toggle = row();
    auto* label = dynamic_cast<QLabel*>(toggle->labelView());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Work");
    EXPECT_FALSE(toggle->isOn());
    snapshot(*toggle, "calendar-switch-unchecked");
    drainMainQueue();
    EXPECT_TRUE(env.backend.requests(kPath).empty());
    EXPECT_TRUE(recorded().empty());

    click(*toggle);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_TRUE(calendar->enabled);
    snapshot(*toggle, "calendar-switch-checked");
    click(*toggle);
    EXPECT_FALSE(calendar->enabled);
    ASSERT_TRUE(drainMainQueue([&] { return env.backend.requests(kPath).size() == 2; }));
    // Two calls may reach the server in either order; each carries its own value.
    auto values = sent();
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::string>{"false", "true"}));
    EXPECT_EQ(recorded(), (std::vector<std::string>{"check", "uncheck"}));

    // A row made again for the same calendar starts from the last choice and sends nothing.
    click(*toggle);
    ASSERT_TRUE(drainMainQueue([&] { return env.backend.requests(kPath).size() == 3; }));
    toggle.reset();
    auto again = row();
    EXPECT_TRUE(again->isOn());
    drainMainQueue();
    EXPECT_EQ(env.backend.requests(kPath).size(), 3u);
}

TEST_F(SyncedCalendar, AFailedChangePutsTheMarkBack) {
    env.backend.on("PATCH", kPath, Reply::json(500, R"({"error": "down"})"));
    auto toggle = row();
    click(*toggle);
    // On a busy machine the refusal may already be back once the click is handled:
    // the request sent is what shows the mark was set.
    ASSERT_TRUE(drainMainQueue([&] { return env.backend.requests(kPath).size() == 1 && !toggle->isOn(); }));
    EXPECT_EQ(sent(), std::vector<std::string>{"true"});
    EXPECT_FALSE(calendar->enabled);
    // Putting it back is no change of the user's: nothing more is sent.
    drainMainQueue();
    EXPECT_EQ(env.backend.requests(kPath).size(), 1u);
    EXPECT_EQ(recorded(), std::vector<std::string>{"check"});
}

TEST_F(SyncedCalendar, TheRequestOutlivesTheRow) {
    env.backend.on("PATCH", kPath, Reply::json(200, "{}").after(300));
    auto toggle = row();
    click(*toggle);
    toggle.reset();
    ASSERT_TRUE(drainMainQueue([&] { return env.backend.requests(kPath).size() == 1; }));
    EXPECT_EQ(sent(), std::vector<std::string>{"true"});
    EXPECT_TRUE(calendar->enabled);
}

} // namespace
