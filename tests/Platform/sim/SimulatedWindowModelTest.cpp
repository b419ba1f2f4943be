#include <gtest/gtest.h>

#include <QJsonDocument>
#include <mutex>
#include <thread>

#include "Platform/Accessibility.h"
#include "Platform/sim/SimulatedScenario.h"
#include "Platform/sim/SimulatedWindowModel.h"

using namespace velmora::platform;
using velmora::platform::sim::SimulatedScenario;
using velmora::platform::sim::SimulatedWindowModel;
using NK = WindowModel::NoticeKind;

namespace {

struct Recorder {
    explicit Recorder(WindowModel& model) {
        for (int k = 0; k <= int(NK::applicationFocusedWindowChanged); ++k) {
            model.subscribe(NK(k), [this](const WindowModelNotice& n) {
                std::lock_guard g(lock);
                kinds.push_back(WindowModel::kindOf(n));
                notices.push_back(n);
                onOtherThread = onOtherThread && std::this_thread::get_id() != caller;
            });
        }
    }
    std::mutex lock;
    std::vector<NK> kinds;
    std::vector<WindowModelNotice> notices;
    std::thread::id caller = std::this_thread::get_id();
    bool onOtherThread = true;
};

bool apply(const char* event) { return bool(SimulatedScenario::shared().apply(QJsonDocument::fromJson(event).object())); }

} // namespace

TEST(SimulatedWindowModel, NoticesFollowTheDesktopInOrderOnTheModelsThread) {
    auto& scenario = SimulatedScenario::shared();
    ASSERT_TRUE(scenario.loadFile(std::filesystem::path(VELMORA_FIXTURES_DIR) / "desktop" / "desktop.json"));
    auto model = SimulatedWindowModel::current();
    // Loading a scenario is a fresh desktop: known at once, without notices.
    ASSERT_EQ(model->knownWindows().size(), 3u);
    EXPECT_EQ(model->knownWindows()[0]->application()->bundleIdentifier(), "com.apple.mail");
    EXPECT_EQ(model->frontmostApplication()->bundleIdentifier(), "com.apple.mail");
    Recorder recorder(*model);

    ASSERT_TRUE(apply(R"({"event": "launch", "application": {"bundleIdentifier": "org.example.notes", "pid": 4600, "name": "Notes",
        "windows": [{"number": 3601, "title": "One"}, {"number": 3602, "title": "Two"}]}})"));
    ASSERT_TRUE(apply(R"({"event": "activate", "bundleIdentifier": "org.example.notes"})"));
    ASSERT_TRUE(apply(R"({"event": "focusWindow", "window": 3602})"));
    ASSERT_TRUE(apply(R"({"event": "minimize", "window": 3601})"));
    ASSERT_TRUE(apply(R"({"event": "closeWindow", "number": 3602})"));
    ASSERT_TRUE(apply(R"({"event": "hide", "bundleIdentifier": "org.example.notes"})"));
    ASSERT_TRUE(apply(R"({"event": "quit", "bundleIdentifier": "org.example.notes"})"));
    model->waitUntilDelivered();

    std::lock_guard g(recorder.lock);
    EXPECT_EQ(recorder.kinds, (std::vector<NK>{NK::applicationLaunched, NK::windowCreated, NK::windowCreated,
                                               NK::frontmostApplicationChanged, NK::applicationFocusedWindowChanged,
                                               NK::windowMinimizedChanged, NK::windowDestroyed,
                                               // the closed window's focus passes to the application's other one
                                               NK::applicationFocusedWindowChanged, NK::applicationHiddenChanged,
                                               NK::applicationTerminated}));
    EXPECT_TRUE(recorder.onOtherThread);
    const auto& switched = std::get<WindowModelNotice::FrontmostApplicationChanged>(recorder.notices[3].value);
    EXPECT_EQ(switched.previous->bundleIdentifier(), "com.apple.mail");
    EXPECT_EQ(switched.current->bundleIdentifier(), "org.example.notes");
    // One object per window: the notices name the same window.
    const auto one = std::get<WindowModelNotice::WindowCreated>(recorder.notices[1].value).window;
    EXPECT_EQ(std::get<WindowModelNotice::WindowMinimizedChanged>(recorder.notices[5].value).window, one);
    EXPECT_TRUE(std::get<WindowModelNotice::WindowMinimizedChanged>(recorder.notices[5].value).minimized);
    // A closed window is no longer valid and has no element, but keeps its title.
    const auto two = std::get<WindowModelNotice::WindowDestroyed>(recorder.notices[6].value).window;
    EXPECT_FALSE(two->isValid());
    EXPECT_FALSE(two->element());
    EXPECT_EQ(two->title(), "Two");
    // The quitted application still tells its last focused window.
    const auto app = std::get<WindowModelNotice::ApplicationTerminated>(recorder.notices[9].value).application;
    EXPECT_EQ(app->focusedWindow(), one);
    EXPECT_FALSE(one->isValid());
    EXPECT_EQ(model->knownWindows().size(), 3u);
}
