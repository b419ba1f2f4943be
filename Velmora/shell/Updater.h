#pragma once
// The application's software updater: it reads the appcast feed, picks the
// newest update of an allowed channel that is newer than the running version,
// asks its delegate whether to go ahead, downloads the archive and installs
// it only when the archive's Ed25519 signature was made with the key pinned
// in the application. A downloaded update is installed when the application
// quits, unless the delegate starts the installation earlier.
#include <QDateTime>
#include <QUrl>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VelmoraKit/core/Atomic.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/VelmoraError.h"

namespace velmora::platform {
struct Sodium;
}

namespace velmora::app {

struct AppcastItem {
    std::string version;        // "major.minor.patch", compared with the running version
    std::string displayVersion; // as shown to people
    std::optional<QUrl> fileURL;
    std::optional<std::string> edSignature; // base64
    std::optional<std::string> channel;     // absent: the default channel
};

struct Appcast {
    std::vector<AppcastItem> items; // as the feed lists them
};

struct UpdaterError {
    // 1001: no newer version.
    static constexpr int noUpdate = 1001;
    int code = 0;
    std::string localizedDescription;
    std::string description() const { return "UpdaterError " + std::to_string(code) + ": " + localizedDescription; }
};

// What the updater asks of and tells its delegate.
class UpdaterDelegateInterface {
public:
    virtual ~UpdaterDelegateInterface() = default;
    virtual std::string feedURLString() = 0;
    virtual bool mayPerformUpdateCheck() = 0;
    virtual std::set<std::string> allowedChannels() = 0;
    virtual void didFinishLoadingAppcast(const Appcast& appcast, const QUrl& feed) = 0;
    virtual void didNotFindUpdate() = 0;
    virtual void didFindValidUpdate(const AppcastItem& item) = 0;
    virtual void failedToDownloadUpdate(const AppcastItem& item, const UpdaterError& error) = 0;
    virtual void didDownloadUpdate(const AppcastItem& item) = 0;
    virtual void didAbortWithError(const UpdaterError& error) = 0;
    virtual void willInstallUpdate(const AppcastItem& item) = 0;
    // Absent: go ahead; otherwise the update stops with that error.
    virtual std::optional<VelmoraError> shouldProceedWithUpdate(const AppcastItem& item, bool userInitiated) = 0;
    // True when the delegate runs `installNow` itself; the update waits for the quit otherwise.
    virtual bool willInstallUpdateOnQuit(const AppcastItem& item, std::function<void()> installNow) = 0;
};

class Updater : public std::enable_shared_from_this<Updater> {
public:
    static constexpr double automaticCheckInterval = 86400;
    static constexpr double firstCheckDelay = 60;

    // Starts at once: the first background check comes a minute later, then daily.
    static std::shared_ptr<Updater> make(UpdaterDelegateInterface& delegate);

    double automaticallyChecksInterval() const { return automaticCheckInterval; }
    std::optional<QDateTime> lastUpdateCheckDate() const;

    // A check the user asked for, and one of the updater's own.
    void checkForUpdates();
    void checkForUpdatesInBackground();
    // The application quits: a downloaded update that waits is installed without relaunching.
    void installPendingOnQuit();

    // The archive must carry a signature of this key (32 bytes); tests sign with their own.
    static std::string pinnedPublicKey();
    static void setPinnedPublicKeyForTesting(std::optional<std::string> key);
    // True when `signature` (base64) is a valid signature of the file's bytes.
    static bool verify(const std::filesystem::path& file, const std::string& signature);
    // The same check through the given libsodium; none fails every file.
    static bool verify(const std::filesystem::path& file, const std::string& signature, const platform::Sodium* sodium);
    // Feeds and archives come over https; plain http only from this machine.
    static bool isAllowedSource(const QUrl& url);
    static std::optional<Appcast> parseAppcast(const QByteArray& xml);

private:
    explicit Updater(UpdaterDelegateInterface& delegate) : delegate_(delegate) {}
    void scheduleAutomaticCheck(double delay);
    void check(bool userInitiated);
    void loaded(const Appcast& appcast, bool userInitiated);
    void downloaded(const AppcastItem& item, const std::filesystem::path& archive);
    void installNow(const AppcastItem& item, const std::filesystem::path& archive);

    UpdaterDelegateInterface& delegate_;
    Atomic<std::optional<QDateTime>> lastCheck_{std::nullopt};
    // The downloaded update waiting for its installation.
    struct Pending {
        AppcastItem item;
        std::filesystem::path archive;
    };
    Atomic<std::optional<Pending>> pending_{std::nullopt};
    Atomic<bool> checking_{false};
    std::vector<std::shared_ptr<void>> transfers_;
};

} // namespace velmora::app
