#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <thread>

#include <sys/utsname.h>
#include <unistd.h>

#include <QDateTime>

#include "Platform/Bundle.h"
#include "Platform/UserDefaults.h"
#include "Platform/sim/SimulatedKernelValues.h"
#include "Platform/sim/SimulatedKeychain.h"
#include "VelmoraKit/system/System.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include "support/RecentLog.h"
#include "support/TempDir.h"

using velmora::System;
using velmora::SystemError;
using velmora::VelmoraDefaults;
using velmora::platform::Bundle;
using velmora::platform::Keychain;
using velmora::platform::sim::SimulatedKernelValues;
using velmora::platform::sim::SimulatedKeychain;

namespace {

// This machine's kernel.
TEST(KernelValues, NamedValuesOfThisMachine) {
    auto boottime = System::keys("kern.boottime");
    ASSERT_TRUE(boottime);
    EXPECT_EQ(boottime->size(), 2u);

    EXPECT_EQ(System::value<std::int32_t>("hw.memsize"), std::unexpected(SystemError::invalidSize()));
    auto mem = System::value<std::uint64_t>("hw.memsize");
    ASSERT_TRUE(mem);
    EXPECT_EQ(*mem, System::memSize());
    EXPECT_EQ(*mem, static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE));

    EXPECT_EQ(System::activeCPUs(), ::sysconf(_SC_NPROCESSORS_ONLN));
    utsname u{};
    ASSERT_EQ(::uname(&u), 0);
    EXPECT_EQ(System::hostName(), u.nodename);
    EXPECT_EQ(System::osType(), "Linux");
    EXPECT_EQ(System::osRelease(), u.release);
    EXPECT_EQ(System::string("kern.hostname"), System::hostName());
    EXPECT_FALSE(System::model().empty());
    EXPECT_NE(System::version().find(u.release), std::string::npos);

    EXPECT_EQ(System::keys("kern.nosuchthing"), std::unexpected(SystemError::posixError(ENOENT)));
    EXPECT_EQ(System::data(std::vector<std::int32_t>{9, 9}), std::unexpected(SystemError::posixError(ENOENT)));
}

TEST(KernelValues, FullProfileHasTheTenEntries) {
    const auto profile = System::fullProfile();
    std::set<std::string> keys;
    for (const auto& [k, v] : profile) keys.insert(k);
    EXPECT_EQ(keys, (std::set<std::string>{"hostname", "machine", "model", "cores", "release", "type", "osversion",
                                           "version", "osrev", "memsize"}));
    EXPECT_EQ(profile.at("cores"), std::to_string(System::activeCPUs()));
    EXPECT_EQ(profile.at("memsize"), std::to_string(System::memSize()));
    EXPECT_EQ(profile.at("hostname"), System::hostName());
}

TEST(KernelValues, BootTimeMatchesTheUptime) {
    std::ifstream uptime("/proc/uptime");
    double up = 0;
    ASSERT_TRUE(uptime >> up);
    const auto expected = QDateTime::currentDateTimeUtc().addMSecs(-static_cast<qint64>(up * 1000));
    EXPECT_LT(std::llabs(System::lastRebootTime().secsTo(expected)), 5);
}

TEST(KernelValues, MemoryInUseIsReported) {
    const auto used = System::reportMemoryUsed();
    ASSERT_TRUE(used);
    EXPECT_GT(*used, 1 << 20);
}

class SimulatedKernel : public ::testing::Test {
protected:
    void SetUp() override { kernel = SimulatedKernelValues::install(); }
    void TearDown() override { velmora::platform::KernelValues::install(nullptr); }
    std::shared_ptr<SimulatedKernelValues> kernel;
};

std::vector<std::int8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST_F(SimulatedKernel, FailuresMapToTheirErrors) {
    kernel->set("kern.hostname", {1, 10}, EPERM);
    kernel->set("kern.ostype", {1, 1}, 5000);
    kernel->set("hw.model", {6, 2}, bytes("Mac\xff\xfe"));
    kernel->set("hw.activecpu", {6, 25}, bytes("12345678"));
    kernel->set("kern.osrelease", {1, 2}, bytes(std::string_view("23.1\0\xff junk", 10)));
    kernel->set("kern.version", {1, 4}, bytes("no terminator"));
    kernel->set("kern.osversion", {1, 65}, bytes("22G\xc3\xa4\0"));
    kernel->set("hw.machine", {6, 1}, bytes("\xed\xa0\x80"));  // an encoded surrogate

    EXPECT_EQ(System::string("kern.hostname"), std::unexpected(SystemError::posixError(EPERM)));
    EXPECT_EQ(System::string({1, 1}), std::unexpected(SystemError::unknown()));
    EXPECT_EQ(System::string("hw.model"), std::unexpected(SystemError::malformedUTF8()));
    EXPECT_EQ(System::value<std::int32_t>({6, 25}), std::unexpected(SystemError::invalidSize()));
    EXPECT_EQ(System::osRelease(), "23.1");  // bytes after the first NUL do not count
    EXPECT_EQ(System::version(), "no terminator");
    EXPECT_EQ(System::osVersion(), "22G\xc3\xa4");
    EXPECT_EQ(System::string("hw.machine"), std::unexpected(SystemError::malformedUTF8()));

    // Failing values still give a profile of ten entries.
    const auto profile = System::fullProfile();
    EXPECT_EQ(profile.size(), 10u);
    EXPECT_EQ(profile.at("hostname"), "");
    EXPECT_EQ(profile.at("cores"), "0");
}

TEST_F(SimulatedKernel, BootTimeFromItsTimeValue) {
    struct TimeValue {
        std::int64_t seconds, microseconds;
    } tv{1'700'000'000, 500'000};
    std::vector<std::int8_t> raw(sizeof tv);
    std::memcpy(raw.data(), &tv, sizeof tv);
    kernel->set("kern.boottime", {1, 21}, raw);
    EXPECT_EQ(System::lastRebootTime().toMSecsSinceEpoch(), 1'700'000'000'500LL);

    kernel->set("kern.boottime", {1, 21}, std::vector<std::int8_t>(8, 1));
    EXPECT_EQ(System::lastRebootTime().toMSecsSinceEpoch(), 0);
    kernel->set("kern.boottime", {1, 21}, EIO);
    EXPECT_EQ(System::lastRebootTime().toMSecsSinceEpoch(), 0);
}

TEST(BundleVersions, ClientVersionJoinsShortVersionAndBuild) {
    Bundle::setInfoDictionary(std::map<std::string, std::string>{{"CFBundleShortVersionString", "2.0"},
                                                                 {"CFBundleVersion", "41"}});
    EXPECT_EQ(System::clientVersion(), "2.0 build 41");
    Bundle::setInfoDictionary(std::nullopt);
    EXPECT_FALSE(System::bundleShortVersionString().empty());
    EXPECT_FALSE(System::bundleBuild().empty());
}

class DeviceId : public ::testing::Test {
protected:
    void SetUp() override {
        keychain = SimulatedKeychain::install();
        defaults = std::make_shared<velmora::platform::UserDefaults>(dir / "defaults.store");
        VelmoraDefaults::setShared(defaults);
    }
    void TearDown() override {
        VelmoraDefaults::setShared(nullptr);
        Keychain::install(nullptr);
    }
    std::optional<std::string> inKeychain() const {
        auto item = keychain->item(Bundle::identifier(), "device_id");
        return item ? std::optional(item->value) : std::nullopt;
    }
    int keychainCalls() const {
        using Op = SimulatedKeychain::Operation;
        return keychain->count(Op::contains) + keychain->count(Op::read) + keychain->count(Op::write);
    }

    velmora::test::TempDir dir;
    std::shared_ptr<SimulatedKeychain> keychain;
    std::shared_ptr<velmora::platform::UserDefaults> defaults;
};

TEST_F(DeviceId, FirstLaunchMakesOneAndStoresItInBothPlaces) {
    const auto id = System::deviceId();
    EXPECT_GE(id.size(), 1u);
    EXPECT_LE(id.size(), 22u);
    EXPECT_EQ(id.find_first_not_of(velmora::VelmoraKit::Util::alphabet), std::string::npos);
    EXPECT_EQ(inKeychain(), id);
    EXPECT_EQ(defaults->string("device_id"), id);
    const auto item = keychain->item(Bundle::identifier(), "device_id");
    EXPECT_EQ(item->attributes, (Keychain::ItemAttributes{Keychain::Accessibility::afterFirstUnlock, false}));

    const int calls = keychainCalls();
    defaults->removeObject("device_id");
    EXPECT_EQ(System::deviceId(), id);
    EXPECT_EQ(keychainCalls(), calls);
    EXPECT_FALSE(defaults->contains("device_id"));
}

TEST_F(DeviceId, CopyInTheDefaultsMovesIntoTheKeychain) {
    defaults->set("device_id", QStringLiteral("4fGx2"));
    EXPECT_EQ(System::deviceId(), "4fGx2");
    EXPECT_EQ(inKeychain(), "4fGx2");
}

TEST_F(DeviceId, KeychainWinsOverTheDefaults) {
    defaults->set("device_id", QStringLiteral("fromDefaults"));
    keychain->setItem(Bundle::identifier(), "device_id", {"fromKeychain", {}});
    EXPECT_EQ(System::deviceId(), "fromKeychain");
    EXPECT_EQ(defaults->string("device_id"), "fromKeychain");
}

TEST_F(DeviceId, UnwritableKeychainStillGivesOneIdentifierForTheProcess) {
    keychain->setFailure(SimulatedKeychain::Operation::write, Keychain::Error{-25308, "User interaction is not allowed."});
    const auto id = System::deviceId();
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(inKeychain(), std::nullopt);
    EXPECT_EQ(defaults->string("device_id"), id);
    const int calls = keychainCalls();
    EXPECT_EQ(System::deviceId(), id);
    EXPECT_EQ(keychainCalls(), calls);
    EXPECT_TRUE(velmora::test::wasLogged("failWriteDeviceIdToKeychain:User interaction is not allowed.",
                                         "failed to write the device id to keychain"));
}

TEST_F(DeviceId, UnreadableKeychainFallsBackToTheDefaults) {
    keychain->setItem(Bundle::identifier(), "device_id", {"fromKeychain", {}});
    keychain->setFailure(SimulatedKeychain::Operation::contains, Keychain::Error{-25293, "Authentication failed."});
    defaults->set("device_id", QStringLiteral("fromDefaults"));
    EXPECT_EQ(System::deviceId(), "fromDefaults");
    EXPECT_TRUE(velmora::test::wasLogged("failReadDeviceIdFromKeychain:Authentication failed.",
                                         "failed to read the device id from keychain"));
}

TEST_F(DeviceId, AbsentItemIsNotAnError) {
    System::deviceId();
    EXPECT_FALSE(velmora::test::loggedContaining("failed to read the device id"));
}

TEST_F(DeviceId, ConcurrentFirstCallsAgreeOnOneIdentifier) {
    std::vector<std::string> ids(8);
    std::vector<std::thread> threads;
    for (auto& slot : ids) threads.emplace_back([&slot] { slot = System::deviceId(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1u);
    EXPECT_EQ(keychain->count(SimulatedKeychain::Operation::write), 1);
}

TEST(DeviceIdGeneration, FreshIdentifiersAreShortBase62Texts) {
    std::set<std::string> seen;
    for (int i = 0; i < 500; ++i) {
        const auto id = System::generateDeviceId();
        ASSERT_LE(id.size(), 22u);
        ASSERT_EQ(id.find_first_not_of(velmora::VelmoraKit::Util::alphabet), std::string::npos);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 500u);
}

} // namespace
