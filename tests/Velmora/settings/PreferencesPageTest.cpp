// The preferences view model and page: the hidden applications' list, its
// order and countdown, the early turn-on timers, the General switches and
// automatic transcription per application.
#include <QLabel>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "Platform/sim/SimulatedClock.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "SettingsTestSupport.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/settings/SettingsPreferencesView.h"
#include "VelmoraKit/ui/VmToggle.h"
#include "support/RecordedEvents.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Section = PreferencesViewModel::Section;
using telemetry::Command;

namespace {

const QDateTime kNow = QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0), QTimeZone::utc());

class Preferences : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        clock = platform::sim::SimulatedClock::current();
        clock->freeze();
        clock->set(kNow);
        workspace = platform::sim::SimulatedWorkspace::install();
        install("com.example.zeta", "Zeta", Qt::darkCyan);
        install("com.example.alpha", "alpha", Qt::darkMagenta);
        install("us.zoom.xos", "zoom.us", Qt::blue);
        SettingsManager::shared().setVeTurnedOffApplications({});
        SettingsManager::shared().setAutoTranscribeApplications({});
    }
    void TearDown() override {
        view.reset();
        clock->resume();
        SettingsTest::TearDown();
    }
    void install(const std::string& id, const std::string& name, QColor color) {
        workspace->installApplication({id, "/Applications/" + name + ".app", {{"CFBundleName", name}}, pngOf(solidImage(32, 32, color))});
    }
    static QByteArray choice(VETurnOff option, std::optional<QDateTime> start) { return VETurnOffSelected{option, start}.encode(); }
    std::vector<std::string> names(const std::vector<PreferencesViewModel::TurnedOffApp>& apps) const {
        std::vector<std::string> out;
        for (const auto& a : apps) out.push_back(a.name);
        return out;
    }
    SettingsPreferencesView* page(Section section = Section::general) {
        view = std::make_unique<SettingsPreferencesView>(PreferencesViewModel::make(), section);
        present(view, {760, 640});
        return view.get();
    }
    void advance(double seconds) {
        clock->advance(seconds);
        drainMainQueue();
    }

    std::shared_ptr<platform::sim::SimulatedClock> clock;
    std::shared_ptr<platform::sim::SimulatedWorkspace> workspace;
    std::unique_ptr<SettingsPreferencesView> view;
    RecordedEvents events;
};

TEST_F(Preferences, TheHiddenListKeepsWhatIsInForceSortedByNameCaseSensitively) {
    SettingsManager::shared().setVeTurnedOffApplications({
        {"com.example.zeta", choice(VETurnOff::turn_off_permanently, std::nullopt)},
        {"com.example.alpha", choice(VETurnOff::for_1_hour, kNow.addSecs(-600))},
        {"com.example.gone", choice(VETurnOff::turn_off_permanently, std::nullopt)},
        {"com.example.gone2", choice(VETurnOff::turn_off_permanently, std::nullopt)},
        {"com.example.expired", choice(VETurnOff::until_tomorrow, kNow.addDays(-2))},
        {"com.example.broken", QByteArray("{not json")},
    });
    auto model = PreferencesViewModel::make();
    drainMainQueue();
    // Upper case sorts before lower case; the two unnamed ones keep their built order.
    EXPECT_EQ(names(model->turnedOffApps.value()), (std::vector<std::string>{"Unnamed app", "Unnamed app", "Zeta", "alpha"}));
    EXPECT_EQ(model->turnedOffApps.value()[0].bundleIdentifier, "com.example.gone");
    EXPECT_EQ(model->pendingTimers(), 1u) << "only the hour-long entry ends";
    // Expired and unreadable entries stay in the store.
    EXPECT_EQ(SettingsManager::shared().veTurnedOffApplications().count("com.example.expired"), 1u);
    EXPECT_EQ(SettingsManager::shared().veTurnedOffApplications().count("com.example.broken"), 1u);
}

TEST_F(Preferences, CountdownTexts) {
    const struct {
        qint64 secondsLeft;
        const char* text;
    } cases[] = {{3000, "00:50:00"}, {3599, "00:59:59"}, {86400, "24:00:00"}, {1, "00:00:01"}, {0, "00:00:00"}, {-61, "00:01:01"}};
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsPreferencesView::TurnedOffAppCell::countdown(kNow.addSecs(c.secondsLeft), kNow), c.text) << c.secondsLeft;
    }
}

TEST_F(Preferences, TurnOnTimersFireOneSecondEarly) {
    const struct {
        VETurnOff option;
        double startedSecondsAgo;
        double firesAfter;
    } cases[] = {
        {VETurnOff::for_1_hour, 3570, 29},         // 59 min 30 s ago
        {VETurnOff::for_1_hour, 0, 3599},
        {VETurnOff::until_tomorrow, 3600, 82799},  // a calendar day minus an hour, minus one second
        {VETurnOff::for_1_hour, 3599, 0},          // a second left: at once
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firesAfter);
        clock->set(kNow);
        SettingsManager::shared().setVeTurnedOffApplications({{"com.example.alpha", choice(c.option, kNow.addMSecs(qint64(-c.startedSecondsAgo * 1000)))}});
        auto model = PreferencesViewModel::make();
        drainMainQueue();
        if (c.firesAfter > 0) {
            ASSERT_EQ(model->turnedOffApps.value().size(), 1u);
            advance(c.firesAfter - 0.1);
            EXPECT_EQ(SettingsManager::shared().veTurnedOffApplications().count("com.example.alpha"), 1u);
        }
        advance(0.2);
        EXPECT_EQ(SettingsManager::shared().veTurnedOffApplications().count("com.example.alpha"), 0u);
        EXPECT_TRUE(model->turnedOffApps.value().empty());
        EXPECT_EQ(model->pendingTimers(), 0u);
    }
    // A released view model turns nothing on.
    SettingsManager::shared().setVeTurnedOffApplications({{"com.example.alpha", choice(VETurnOff::for_1_hour, kNow)}});
    clock->set(kNow);
    PreferencesViewModel::make().reset();
    advance(3600);
    EXPECT_EQ(SettingsManager::shared().veTurnedOffApplications().count("com.example.alpha"), 1u);
}

TEST_F(Preferences, HoveringAHiddenAppShowsItsTimeLeftAndTheTrashTurnsItBackOn) {
    SettingsManager::shared().setVeTurnedOffApplications({
        {"com.example.zeta", choice(VETurnOff::turn_off_permanently, std::nullopt)},
        {"com.example.alpha", choice(VETurnOff::for_1_hour, kNow.addSecs(-600))},
    });
    page(Section::vmEverywhere);
    auto cells = view->turnedOffCells();
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0]->nameLabel()->text(), "Zeta");
    EXPECT_FALSE(cells[0]->trashButton()->isVisible());
    EXPECT_EQ(cells[0]->height(), 56);

    hover(cells[0]);
    EXPECT_EQ(cells[0]->hiddenLabel()->text(), "Hidden - Permanently");
    EXPECT_FALSE(cells[0]->timerRunning()) << "a permanent entry stops after the first tick";
    hover(cells[1]);
    EXPECT_FALSE(cells[0]->hiddenLabel()->isVisible());
    EXPECT_EQ(cells[1]->hiddenLabel()->text(), "Hidden - 00:50:00");
    snapshot(*view, "settings-preferences-hide-dot-full");
    advance(1);
    EXPECT_EQ(cells[1]->hiddenLabel()->text(), "Hidden - 00:49:59");

    click(cells[0]->trashButton());
    drainMainQueue();
    EXPECT_EQ(SettingsManager::shared().veTurnedOffApplications().count("com.example.zeta"), 0u);
    const auto deleted = events.of(Command::preference_hidden_application_deleted);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].second.at("app"), "Zeta");
    ASSERT_EQ(view->turnedOffCells().size(), 1u);

    // The hovered row's end passes: it turns itself back on and the empty text shows.
    hover(view->turnedOffCells()[0]);
    advance(3000);
    EXPECT_TRUE(view->turnedOffCells().empty());
    EXPECT_TRUE(SettingsManager::shared().veTurnedOffApplications().empty());
    EXPECT_EQ(child<QLabel>(*view, "emptyHiddenApps")->text(), "You do not have any hidden apps.");
    snapshot(*view, "settings-preferences-hide-dot-empty");
}

TEST_F(Preferences, EachGeneralSwitchWritesItsSettingAndRecordsOneEvent) {
    signInAs(LocalStack::testEmail);
    page();
    EXPECT_EQ(view->tab(Section::general)->underlineColor(), style::color("dark-headings"));
    EXPECT_EQ(view->tab(Section::autoTranscription), nullptr) << "no auto-transcribe applications";
    // This desktop's words: its taskbar, not another's dock.
    QStringList labels;
    for (auto* label : view->findChildren<QLabel*>()) labels << label->text();
    EXPECT_TRUE(labels.contains("Show Velmora App Icon in the Taskbar")) << labels.join(" | ").toStdString();
    EXPECT_TRUE(labels.filter("macOS").isEmpty() && labels.filter("Dock").isEmpty()) << labels.join(" | ").toStdString();
    snapshot(*view, "settings-preferences-general");
    auto& store = SettingsManager::shared();
    const struct {
        const char* source;
        std::function<bool()> read;
    } cases[] = {
        {"show_in_dock", [&] { return store.showVelmoraInDock(); }},
        {"zidozeriv", [&] { return store.zidozerivEnabled(); }},
        {"highlighter", [&] { return store.highlighterEnabled(); }},
        {"auto_update", [&] { return store.autoUpdateOn(); }},
        {"store_locally", [&] { return store.storeRecordingsLocally(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        events.clear();
        auto* toggle = view->generalToggle(c.source);
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(toggle->size(), QSize(48, 24));
        const bool before = c.read();
        click(toggle);
        EXPECT_EQ(c.read(), !before);
        const auto recorded = events.of(Command::settings_preference_changed);
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].second.at("source"), c.source);
        EXPECT_EQ(recorded[0].second.at("value"), before ? "off" : "on");
    }
    // Store locally is off now: the folder path is hidden; on again, it shows.
    EXPECT_FALSE(view->folderPath()->isVisible());
    click(view->generalToggle("store_locally"));
    EXPECT_TRUE(view->folderPath()->isVisible());
    EXPECT_EQ(view->folderPath()->text(), QString::fromStdString(store.recordingsDirectory().string()));

    // Without the feature the auto-update row is left out.
    signInAs("ada@example.org");
    page();
    EXPECT_EQ(view->generalToggle("auto_update"), nullptr);
    EXPECT_NE(view->generalToggle("highlighter"), nullptr);
}

TEST_F(Preferences, AutoTranscribeListsInstalledApplicationsAndStoresEachChange) {
    SettingsManager::shared().setAutoTranscribeApplications({{"us.zoom.xos", true}, {"com.example.uninstalled", true}});
    page();
    ASSERT_NE(view->tab(Section::autoTranscription), nullptr);
    click(view->tab(Section::autoTranscription));
    EXPECT_EQ(view->selectedSection(), Section::autoTranscription);
    auto cells = view->autoTranscribeCells();
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0]->appName(), "zoom.us");
    EXPECT_TRUE(cells[0]->toggleOn());
    snapshot(*view, "settings-preferences-auto-transcribe");
    click(cells[0]->toggle());
    EXPECT_FALSE(cells[0]->toggleOn());
    EXPECT_FALSE(SettingsManager::shared().autoTranscribeApplications().at("us.zoom.xos"));
    const auto recorded = events.of(Command::settings_preference_changed);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].second, (std::map<std::string, std::string>{{"source", "auto_transcribe"}, {"value", "off"}, {"app", "us.zoom.xos"}}));
    // The view model keeps its snapshot.
    EXPECT_TRUE(view->model()->autoTranscribeApps.value().at("us.zoom.xos"));
}

} // namespace
