#pragma once
// Capture tests: a signed-in user against the fake backend, an application root and blobs
// folder of their own, a private defaults store and the category table.
#include <filesystem>
#include <fstream>
#include <memory>

#include "Platform/UserDefaults.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "Zudevoz/capture/Session.h"
#include "Zudevoz/capture/Storage.h"
#include "Zudevoz/capture/Zudevoz.h"
#include "Zudevoz/events/Blocklist.h"
#include "Zudevoz/events/CategoryBlocklist.h"
#include "Zudevoz/events/Events.h"
#include "Zudevoz/upload/UploadQueue.h"
#include "support/CloudTestSupport.h"
#include "support/TempDir.h"

namespace zudevoz::test {

// Either the shipped table or the given text as "category_blocklist.json".
// Capture itself starts with the sign-in only when asked to; the upload
// queue's runner is held.
struct CaptureEnvironment {
    explicit CaptureEnvironment(std::optional<std::string> categoryTable = std::nullopt, bool signedIn = true,
                                bool captureFollowsSession = false) {
        Zudevoz::setFollowsSessionForTesting(captureFollowsSession);
        // What capture hands the upload queue stays queued: nothing is sent unless a test lets it run.
        UploadQueue::holdForTesting(true);
        velmora::VelmoraDefaults::setShared(std::make_shared<velmora::platform::UserDefaults>(defaults.path() / "d.ini"));
        if (categoryTable) {
            cloud.resources.write("category_blocklist.json", *categoryTable);
        } else {
            std::filesystem::copy_file(std::filesystem::path(VELMORA_SOURCE_DIR) / "resources" / "category_blocklist.json",
                                       cloud.resources.path() / "category_blocklist.json");
        }
        storage::setBlobsDirectoryForTesting(blobs.path());
        if (signedIn) signIn();
    }
    ~CaptureEnvironment() {
        // Events the test raised are built with its defaults (the device id), not after they are gone.
        Events::waitUntilIdle();
        Blocklist::resetForTesting();
        CategoryBlocklist::resetForTesting();
        storage::setBlobsDirectoryForTesting(std::nullopt);
        velmora::VelmoraDefaults::setShared(nullptr);
    }
    void signIn() {
        cloud.auth->signIn();
        session::setSignedInForTesting(true);
    }
    void signOut() {
        session::setSignedInForTesting(false);
        cloud.auth->signOutNow();
    }

    velmora::test::CloudEnvironment cloud;
    velmora::test::TempDir defaults;
    velmora::test::TempDir blobs;
};

} // namespace zudevoz::test
