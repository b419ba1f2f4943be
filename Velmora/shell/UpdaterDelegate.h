#pragma once
// What the updater asks the application: where the feed is, which channels
// beyond the default one the user may receive, whether a found update may go
// ahead (only while automatic updates are on), and when a downloaded update is
// installed: at the first of its 15-minute checks that finds the user idle for
// 15 minutes, after it has waited more than 4 hours for a busy user, or when
// the machine or its screens wake — never while a meeting is being recorded.
#include <chrono>
#include <functional>
#include <optional>

#include "Velmora/shell/Updater.h"
#include "VelmoraKit/core/Atomic.h"

namespace velmora::app {

class UpdaterDelegate final : public UpdaterDelegateInterface {
public:
    static constexpr double INACTIVE_INTERVAL = 900;
    static constexpr double MAX_INSTALL_WAIT_TIME = 14400;
    static constexpr const char* feedPath = "/releases/osx_client.xml";

    UpdaterDelegate();
    ~UpdaterDelegate() override;

    // The pending immediate installation, and when it was scheduled.
    Atomic<std::optional<std::function<void()>>> installCompletionHandler{std::nullopt};
    Atomic<std::chrono::system_clock::time_point> installRequestedAt{std::chrono::system_clock::time_point::min()};

    std::string feedURLString() override;
    bool mayPerformUpdateCheck() override { return true; }
    std::set<std::string> allowedChannels() override;
    void didFinishLoadingAppcast(const Appcast& appcast, const QUrl& feed) override;
    void didNotFindUpdate() override;
    void didFindValidUpdate(const AppcastItem& item) override;
    void failedToDownloadUpdate(const AppcastItem& item, const UpdaterError& error) override;
    void didDownloadUpdate(const AppcastItem& item) override;
    void didAbortWithError(const UpdaterError& error) override;
    void willInstallUpdate(const AppcastItem& item) override;
    std::optional<VelmoraError> shouldProceedWithUpdate(const AppcastItem& item, bool userInitiated) override;
    bool willInstallUpdateOnQuit(const AppcastItem& item, std::function<void()> installNow) override;
    // The user skipped a version (only a user interface of the updater asks this).
    void userDidSkipThisVersion(const AppcastItem& item);

    // Runs the pending installation now, unless a recording runs. Main thread.
    void immediatelyInstallUpdate();
    // One tick of the idle timer; false once the timer should end.
    bool tick();

    // What the ticks and the wake ask of the system; tests give their own.
    struct System {
        std::function<bool()> isRecording;
        std::function<bool(double seconds)> wasActive;
        std::function<std::chrono::system_clock::time_point()> now;
    };
    void setSystemForTesting(System system);

private:
    void startIdleTimer(int generation);

    System system_;
    Atomic<int> timerGeneration_{0};
    std::vector<int> wakeObservers_;
};

} // namespace velmora::app
