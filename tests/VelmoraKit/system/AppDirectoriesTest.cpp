#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include <QUuid>

#include "Platform/Bundle.h"
#include "Platform/LaunchArguments.h"
#include "VelmoraKit/system/Config.h"
#include "VelmoraKit/system/System.h"
#include "support/RecentLog.h"
#include "support/TempDir.h"

using velmora::Config;
using velmora::System;
using velmora::test::loggedContaining;
using velmora::test::TempDir;
using velmora::test::wasLogged;
using AppDirectory = velmora::System::AppDirectory;
namespace fs = std::filesystem;

namespace {

class AppDirectories : public ::testing::Test {
protected:
    void TearDown() override {
        velmora::platform::Bundle::setResourcesDirectory(std::nullopt);
        velmora::platform::LaunchArguments::replace(std::nullopt);
        Config::resetForTesting();
        std::error_code ec;
        if (!relative.empty()) fs::remove_all(System::getApplicationSupportDirectory() / "Velmora" / relative, ec);
    }
    void useApproot(const std::string& approot) {
        resources.write("config.yaml", "stacks:\n  local:\n    approot: \"" + approot + "\"\n");
        velmora::platform::Bundle::setResourcesDirectory(resources.path());
        Config::resetForTesting();
    }
    void useNoApproot() {
        resources.write("config.yaml", "stacks:\n  default: missing\n");
        velmora::platform::Bundle::setResourcesDirectory(resources.path());
        Config::resetForTesting();
    }
    // A root of its own in the Application Support folder, removed afterwards.
    std::string useRelativeApproot() {
        relative = "test-" + QUuid::createUuid().toString(QUuid::Id128).toStdString();
        useApproot(relative);
        return relative;
    }
    static void fill(const fs::path& dir, const std::string& file) {
        std::ofstream(dir / file) << "data";
    }

    TempDir resources;
    TempDir data;
    std::string relative;
};

TEST_F(AppDirectories, AbsoluteApprootIsUsedAsItIs) {
    const auto root = data / "var" / "tmp" / "app";
    useApproot(root.string());
    const auto queue = System::queueDirectory();
    ASSERT_TRUE(queue);
    EXPECT_EQ(*queue, root / "queue");
    EXPECT_TRUE(fs::is_directory(*queue));
    struct stat st{};
    ASSERT_EQ(::stat(queue->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Looking up again yields the same folder with what it holds.
    fill(*queue, "1.json");
    EXPECT_EQ(System::queueDirectory(), queue);
    EXPECT_TRUE(fs::exists(*queue / "1.json"));

    EXPECT_EQ(System::tmpDirectory(), root / "temp");
    EXPECT_EQ(System::blobsDirectory(), root / "blobs");
    EXPECT_EQ(System::configDirectory(), root / "config");
    EXPECT_EQ(System::permissionsDirectory(), root / "permissions");
}

TEST_F(AppDirectories, RelativeApprootLiesInTheApplicationSupportFolder) {
    const auto name = useRelativeApproot();
    EXPECT_EQ(System::queueDirectory(), System::getApplicationSupportDirectory() / "Velmora" / name / "queue");
    EXPECT_TRUE(fs::is_directory(System::getApplicationSupportDirectory() / "Velmora" / name / "queue"));
    // Tests never reach the user's real data folder.
    EXPECT_NE(System::getApplicationSupportDirectory().string().find(".qttest"), std::string::npos);
}

TEST_F(AppDirectories, WithoutApprootNothingIsLookedUpOrRemoved) {
    useNoApproot();
    EXPECT_EQ(System::queueDirectory(), std::nullopt);
    EXPECT_TRUE(wasLogged(std::nullopt, "unable to lookup path queue: approot isn't configured"));
    EXPECT_EQ(System::blocklistFile(), std::nullopt);
    EXPECT_TRUE(wasLogged(std::nullopt, "unable to lookup path config: approot isn't configured"));
    EXPECT_TRUE(wasLogged("failCreateBlocklist", "failed to get the URL for the blocklist"));

    System::clearStateOnStartup();
    EXPECT_TRUE(wasLogged(std::nullopt, "unable to lookup path temp: approot isn't configured"));
    EXPECT_TRUE(wasLogged(std::nullopt, "unable to lookup path permissions: approot isn't configured"));
}

TEST_F(AppDirectories, UnsafeApprootsAreRefused) {
    for (const std::string approot : {"", "/", "//", "/var/..", "../escape", "a/../../b", "../Velmora-other"}) {
        SCOPED_TRACE(approot);
        useApproot(approot);
        EXPECT_EQ(System::tmpDirectory(), std::nullopt);
        EXPECT_EQ(System::queueDirectory(), std::nullopt);
        EXPECT_TRUE(loggedContaining("unable to lookup path queue: approot " + approot + " is not a safe location"));
        System::clearStateOnStartup();
    }
    EXPECT_FALSE(fs::exists("/temp"));
    EXPECT_FALSE(fs::exists("/permissions"));
    EXPECT_FALSE(fs::exists(System::getApplicationSupportDirectory() / "escape"));
}

TEST_F(AppDirectories, PlainStartRemovesOnlyTheEphemeralDirectories) {
    useApproot((data / "app").string());
    ASSERT_TRUE(System::queueDirectory());
    fill(data / "app", "x");  // a stray file beside the directories stays
    fill(*System::queueDirectory(), "1.json");
    fill(*System::queueDirectory(), ".1.json.k1LLed"); // a writer killed mid-write left it
    fill(*System::blobsDirectory(), "snap.png");
    fill(*System::configDirectory(), "blocklist.json");
    fill(*System::tmpDirectory(), "scratch");
    fill(*System::permissionsDirectory(), "screen.png");

    System::clearStateOnStartup();

    EXPECT_TRUE(fs::exists(data / "app" / "queue" / "1.json"));
    EXPECT_FALSE(fs::exists(data / "app" / "queue" / ".1.json.k1LLed"));
    EXPECT_TRUE(fs::exists(data / "app" / "blobs" / "snap.png"));
    EXPECT_TRUE(fs::exists(data / "app" / "config" / "blocklist.json"));
    EXPECT_FALSE(fs::exists(data / "app" / "temp"));
    EXPECT_FALSE(fs::exists(data / "app" / "permissions"));
    EXPECT_TRUE(fs::exists(data / "app" / "x"));
    // Until the next lookup makes them again.
    EXPECT_TRUE(System::tmpDirectory());
    EXPECT_TRUE(fs::is_directory(data / "app" / "temp"));
}

TEST_F(AppDirectories, StartAfterSigningOutRemovesAllFive) {
    useApproot((data / "app").string());
    fill(*System::queueDirectory(), "1.json");
    fill(*System::configDirectory(), "blocklist.json");
    velmora::platform::LaunchArguments::replace(std::vector<std::string>{"/opt/velmora/velmora", "logged_out"});
    System::clearStateOnStartup();
    for (auto d : velmora::allCases<AppDirectory>()) {
        EXPECT_FALSE(fs::exists(data / "app" / std::string(velmora::rawValue(d)))) << velmora::rawValue(d);
    }
    EXPECT_TRUE(fs::is_directory(data / "app"));
}

TEST_F(AppDirectories, PlantedLinksAreNeverFollowed) {
    const auto outside = data / "outside";
    fs::create_directories(outside / "temp");
    fill(outside, "precious");
    fill(outside / "temp", "precious");

    // The temp directory replaced by a link to a folder elsewhere.
    useApproot((data / "app").string());
    fs::create_directories(data / "app");
    fs::create_directory_symlink(outside, data / "app" / "temp");
    EXPECT_EQ(System::tmpDirectory(), std::nullopt);
    EXPECT_TRUE(loggedContaining("is a symbolic link"));
    System::clearStateOnStartup();
    System::clearDirectory(AppDirectory::temp);
    EXPECT_TRUE(fs::is_symlink(data / "app" / "temp"));

    // A link inside a directory of ours goes, its target stays.
    fill(*System::permissionsDirectory(), "own");
    fs::create_directory_symlink(outside, data / "app" / "permissions" / "link");
    System::clearStateOnStartup();
    EXPECT_FALSE(fs::exists(data / "app" / "permissions"));

    // The root itself a link (in the Application Support folder).
    const auto name = useRelativeApproot();
    fs::create_directories(System::getApplicationSupportDirectory() / "Velmora");
    fs::create_directory_symlink(outside, System::getApplicationSupportDirectory() / "Velmora" / name);
    System::clearStateOnStartup();
    EXPECT_EQ(System::tmpDirectory(), std::nullopt);

    EXPECT_TRUE(fs::exists(outside / "precious"));
    EXPECT_TRUE(fs::exists(outside / "temp" / "precious"));
}

TEST_F(AppDirectories, FoldersTheApplicationDidNotMakeAreNotRemoved) {
    // An approot that points at a folder the user already had.
    const auto home = data / "home";
    fs::create_directories(home / "temp");
    fill(home / "temp", "notes.txt");
    useApproot(home.string());
    EXPECT_EQ(System::tmpDirectory(), home / "temp");
    System::clearStateOnStartup();
    EXPECT_TRUE(fs::exists(home / "temp" / "notes.txt"));
    EXPECT_TRUE(loggedContaining("it was not created by the application"));
    // The permissions folder was made by the lookup, so it goes.
    EXPECT_FALSE(fs::exists(home / "permissions"));
}

TEST_F(AppDirectories, UncreatableDirectoryIsLoggedAndAbsent) {
    const auto blocker = data.write("file", "not a folder");
    useApproot(blocker.string());
    EXPECT_EQ(System::queueDirectory(), std::nullopt);
    EXPECT_TRUE(wasLogged(std::nullopt, "failed to create directory " + (blocker / "queue").string() + " for key queue"));
}

TEST_F(AppDirectories, FormerBlocklistNameIsMigrated) {
    useApproot((data / "app").string());
    const auto config = *System::configDirectory();

    std::ofstream(config / "blacklist.json") << "old";
    EXPECT_EQ(System::blocklistFile(), config / "blocklist.json");
    EXPECT_EQ(TempDir::read(config / "blocklist.json"), "old");
    EXPECT_FALSE(fs::exists(config / "blacklist.json"));
    EXPECT_TRUE(wasLogged(std::nullopt, "moved blacklist.json --> blocklist.json"));

    std::ofstream(config / "blacklist.json") << "older";
    EXPECT_EQ(System::blocklistFile(), config / "blocklist.json");
    EXPECT_TRUE(wasLogged(std::nullopt, "blocklist json already exists - removing blacklist.json"));
    EXPECT_EQ(TempDir::read(config / "blocklist.json"), "old");
    EXPECT_FALSE(fs::exists(config / "blacklist.json"));

    // Without either file the URL is still given.
    fs::remove(config / "blocklist.json");
    EXPECT_EQ(System::blocklistFile(), config / "blocklist.json");
}

TEST(AppDirectoryCases, FolderNamesAndEphemerality) {
    const auto all = velmora::allCases<AppDirectory>();
    std::vector<std::string_view> names;
    std::vector<bool> ephemeral;
    for (auto d : all) {
        names.push_back(velmora::rawValue(d));
        ephemeral.push_back(velmora::isEphemeral(d));
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{"temp", "queue", "blobs", "config", "permissions"}));
    EXPECT_EQ(ephemeral, (std::vector<bool>{true, false, false, false, true}));
    EXPECT_EQ(velmora::fromRaw<AppDirectory>("blobs"), AppDirectory::blobs);
    EXPECT_EQ(velmora::fromRaw<AppDirectory>("tmp"), std::nullopt);
    EXPECT_EQ(velmora::fromRaw<AppDirectory>("Queue"), std::nullopt);
}

TEST(StandardFolders, LibraryFolderHoldsTheLoadedFramework) {
    const auto dir = System::getVelmoraKitDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(fs::exists(dir / "libVelmoraKit.so")) << dir;
    EXPECT_FALSE(System::getDocumentsDirectory().empty());
    EXPECT_FALSE(System::getApplicationDirectory().empty());
}

} // namespace
