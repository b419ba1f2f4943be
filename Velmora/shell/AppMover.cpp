#include "Velmora/shell/AppMover.h"

#include <algorithm>

#include "Platform/ApplicationMover.h"
#include "Velmora/app/Alerts.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

void relaunchFrom(const fs::path& bundle, const fs::path& destination) {
    auto mover = platform::ApplicationMover::shared();
    (void)mover->removeBundle(bundle);
    if (!mover->relaunchAfterExit(destination)) return;
    DispatchQueue::main().async([] { platform::ApplicationMover::shared()->exitProcess(0); });
}

} // namespace

std::optional<fs::path> AppMover::preferredApplicationsFolder() {
    auto mover = platform::ApplicationMover::shared();
    std::vector<fs::path> folders;
    for (const auto& f : mover->applicationDirectories()) {
        if (f != "/System/Applications") folders.push_back(f);
    }
    std::stable_sort(folders.begin(), folders.end(),
                     [&](const fs::path& a, const fs::path& b) { return mover->numberOfEntries(a) < mover->numberOfEntries(b); });
    if (folders.empty()) return std::nullopt;
    return folders.back();
}

void AppMover::moveIfNecessary() {
    auto mover = platform::ApplicationMover::shared();
    if (mover->isInApplicationDirectory()) {
        Log::debug("bundle is already in applications directory: true");
        return;
    }
    const auto folder = preferredApplicationsFolder();
    if (!folder) {
        Log::error("couldNotGetApplicationDir", "unable to get applications directory");
        return;
    }
    const fs::path bundle = mover->bundlePath();
    const fs::path destination = *folder / bundle.filename();
    const bool needsAuthorization = (mover->exists(destination) && !mover->isWritable(destination)) || !mover->isWritable(*folder);

    AlertQuestion question{LocalizedStrings::needsFromAppsFolder(),
                           needsAuthorization ? QStringLiteral("You need to authenticate with your administrator password to complete this step.")
                                              : QString(),
                           {LocalizedStrings::moveToAppsFolder(), LocalizedStrings::cancelExit()}};
    Alerts::ask(question, [bundle, destination, folder = *folder, needsAuthorization](int answer) {
        auto mover = platform::ApplicationMover::shared();
        if (answer != 0) {
            Log::debug("user cancel and exited application");
            mover->exitProcess(0);
            return;
        }
        if (needsAuthorization) {
            // Only a bundle named like one, placed right inside the chosen folder.
            if (destination.extension() != ".app" || destination.parent_path() != folder || bundle.empty()) {
                mover->terminate();
                return;
            }
            const auto copied = mover->copyWithAdministratorRights(bundle, destination);
            if (copied.cancelled) {
                moveIfNecessary(); // the question again
                return;
            }
            if (!copied.succeeded) {
                mover->terminate();
                return;
            }
            relaunchFrom(bundle, destination);
            return;
        }
        if (mover->exists(destination)) {
            const auto running = mover->runningApplicationBundles();
            if (std::find(running.begin(), running.end(), destination.lexically_normal()) != running.end()) {
                // A copy already runs from there: bring it forward and keep running.
                mover->openApplication(destination);
                return;
            }
            if (!mover->moveToTrash(destination)) return;
        }
        if (!mover->copyBundle(bundle, destination)) return;
        relaunchFrom(bundle, destination);
    });
}

} // namespace velmora::app
