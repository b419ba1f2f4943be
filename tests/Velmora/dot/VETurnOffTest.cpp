// Turning the dot off for an application: when each choice ends, which stored
// entries count, and what a change announces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "Platform/UserDefaults.h"
#include "Platform/sim/SimulatedClock.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/dot/VETurnOff.h"
#include "VelmoraKit/system/Notifications.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "support/TempDir.h"

using namespace velmora;
using namespace velmora::app;

namespace {

QDateTime at(const char* iso) { return QDateTime::fromString(iso, Qt::ISODate); }

struct TurnOff : ::testing::Test {
    test::TempDir dir;
    TurnOff() { VelmoraDefaults::setShared(std::make_shared<platform::UserDefaults>(dir / "defaults.ini")); }
    ~TurnOff() override { VelmoraDefaults::setShared(nullptr); }
    void store(const std::string& bundle, const QByteArray& data) {
        auto choices = SettingsManager::shared().veTurnedOffApplications();
        choices[bundle] = data;
        SettingsManager::shared().setVeTurnedOffApplications(choices);
    }
};

} // namespace

TEST_F(TurnOff, EachChoiceEndsWhenItSays) {
    struct Case {
        const char* what;
        QByteArray stored;
        const char* now;
        bool off;
    };
    const auto record = [](VETurnOff option, std::optional<QDateTime> start) { return VETurnOffSelected{option, start}.encode(); };
    const Case cases[] = {
        {"an hour, one second before its end", record(VETurnOff::for_1_hour, at("2026-05-01T10:00:00Z")), "2026-05-01T10:59:59Z", true},
        {"an hour, at its end", record(VETurnOff::for_1_hour, at("2026-05-01T10:00:00Z")), "2026-05-01T11:00:00Z", false},
        {"a day, the evening after", record(VETurnOff::until_tomorrow, at("2026-05-01T18:30:00Z")), "2026-05-02T18:29:59Z", true},
        {"a day, at its end", record(VETurnOff::until_tomorrow, at("2026-05-01T18:30:00Z")), "2026-05-02T18:30:00Z", false},
        {"permanently, years later", record(VETurnOff::turn_off_permanently, at("2020-01-01T00:00:00Z")), "2030-01-01T00:00:00Z", true},
        {"permanently, without a start", record(VETurnOff::turn_off_permanently, std::nullopt), "2026-05-01T10:00:00Z", true},
        {"an hour without a start", record(VETurnOff::for_1_hour, std::nullopt), "2026-05-01T10:00:00Z", false},
        {"an unknown choice", R"({"option": "For 2 hours", "startingDate": "2026-05-01T10:00:00.000Z"})", "2026-05-01T10:00:00Z", false},
        {"no choice", R"({"startingDate": "2026-05-01T10:00:00.000Z"})", "2026-05-01T10:00:00Z", false},
        {"not JSON", "bplist00", "2026-05-01T10:00:00Z", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store("com.example.notes", c.stored);
        EXPECT_EQ(turnOff::isTurnedOff("com.example.notes", at(c.now)), c.off);
        // A stored entry stays, whatever it says.
        EXPECT_TRUE(SettingsManager::shared().veTurnedOffApplications().contains("com.example.notes"));
    }
    EXPECT_FALSE(turnOff::isTurnedOff("com.example.other", at("2026-05-01T10:00:00Z")));
}

TEST_F(TurnOff, ADayIsTheSameLocalTimeTomorrowAcrossAClockChange) {
    const auto zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    // Clocks went forward on 2026-03-29 at 02:00 local: that day had 23 hours.
    const VETurnOffSelected selected{VETurnOff::until_tomorrow, QDateTime::fromString("2026-03-28T18:30:00", Qt::ISODate)};
    const auto end = selected.endDate();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->toLocalTime().toString(Qt::ISODate), "2026-03-29T18:30:00");
    EXPECT_EQ(selected.startingDate->secsTo(*end), 23 * 3600);
    if (zone.isEmpty()) qunsetenv("TZ");
    else qputenv("TZ", zone);
    ::tzset();
}

TEST_F(TurnOff, TurningOffAgainReplacesTheChoiceAndEveryChangeIsAnnounced) {
    auto clock = platform::sim::SimulatedClock::current();
    clock->freeze();
    clock->set(at("2026-05-01T10:00:00Z"));
    std::vector<std::map<std::string, QByteArray>> announced;
    auto token = VelmoraNotifications::observe(VelmoraNotifications::veTurnedOffApplication, [&](const VelmoraNotifications::Notification& n) {
        if (const auto* m = std::any_cast<std::map<std::string, QByteArray>>(&n.object)) announced.push_back(*m);
    });
    turnOff::turnOff("com.example.notes", VETurnOff::for_1_hour);
    clock->advance(1800);
    turnOff::turnOff("com.example.notes", VETurnOff::for_1_hour);
    const auto stored = VETurnOffSelected::decode(SettingsManager::shared().veTurnedOffApplications().at("com.example.notes"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->startingDate, at("2026-05-01T10:30:00Z"));
    EXPECT_TRUE(turnOff::isTurnedOff("com.example.notes"));
    clock->advance(3600);
    EXPECT_FALSE(turnOff::isTurnedOff("com.example.notes"));
    turnOff::turnOn("com.example.notes");
    ASSERT_EQ(announced.size(), 3u);
    EXPECT_TRUE(announced[1].contains("com.example.notes"));
    EXPECT_FALSE(announced[2].contains("com.example.notes"));
    VelmoraNotifications::remove(token);
    clock->resume();
    // The stored text: the title and a persisted date.
    const auto text = VETurnOffSelected{VETurnOff::until_tomorrow, at("2026-05-01T10:00:00Z")}.encode();
    EXPECT_TRUE(text.contains(R"("option":"For 1 day")")) << text.toStdString();
    EXPECT_EQ(VETurnOffSelected::decode(text), (VETurnOffSelected{VETurnOff::until_tomorrow, at("2026-05-01T10:00:00Z")}));
    EXPECT_EQ(turnOffFromRaw("Permanently"), VETurnOff::turn_off_permanently);
    EXPECT_EQ(turnOffFromRaw("permanently"), std::nullopt);
}
