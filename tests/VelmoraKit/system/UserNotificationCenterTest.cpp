#include "VelmoraKit/system/UserNotificationCenter.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Bundle.h"
#include "Platform/sim/SimulatedUserNotifications.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/accounts/Profile.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/Notifications.h"
#include "support/AccountsEnvironment.h"
#include "support/CloudTestSupport.h"
#include "support/RecentLog.h"

using namespace velmora;
using platform::NotificationAuthorizationStatus;
using platform::NotificationError;
using platform::sim::SimulatedUserNotifications;
using platform::sim::SimulatedWorkspace;

namespace {

// Every notice of one name, as it arrived, on whichever thread posted it.
struct Received {
    explicit Received(VelmoraNotifications::Case name)
        : token(VelmoraNotifications::observe(name, [this](const Notification& n) {
              std::lock_guard guard(lock);
              notices.push_back(n);
              threads.push_back(std::this_thread::get_id());
          })) {}
    ~Received() { VelmoraNotifications::remove(token); }
    std::vector<Notification> all() {
        std::lock_guard guard(lock);
        return notices;
    }
    std::mutex lock;
    std::vector<Notification> notices;
    std::vector<std::thread::id> threads;
    VelmoraNotifications::ObserverToken token;
};

struct UserNotificationCenterTest : ::testing::Test {
    std::shared_ptr<SimulatedUserNotifications> center = SimulatedUserNotifications::install();
    std::shared_ptr<SimulatedWorkspace> workspace = SimulatedWorkspace::install();

    // The answers act for a signed-in user.
    void SetUp() override { AuthRepository::shared().authState.send(AuthState::signedIn()); }
    void TearDown() override { AuthRepository::shared().authState.send(AuthState::notSignedIn()); }

    // Counts the callback's calls; the error of the last one.
    struct Callback {
        std::mutex lock;
        int calls = 0;
        std::optional<NotificationError> error;
        UserNotificationCenter::ErrorCallback get() {
            return [this](const NotificationError& e) {
                std::lock_guard guard(lock);
                ++calls;
                error = e;
            };
        }
    };

    void settle() { ASSERT_TRUE(center->waitUntilIdle()); }

    void respond(const std::string& action, platform::NotificationRequest request) {
        UserNotificationCenter::requestAuthorization({}); // installs the delegate
        settle();
        const auto before = center->completedResponses();
        center->respond(action, std::move(request));
        settle();
        EXPECT_EQ(center->completedResponses(), before + 1);
        EXPECT_EQ(center->repeatedCompletions(), 0);
    }
};

} // namespace

TEST(UserNotificationIdentifiers, RawValuesAreExactAndCaseSensitive) {
    using C = UNNotificationCategory::Identifiers;
    using A = UNNotificationAction::Identifiers;
    const std::vector<std::pair<C, std::string>> categories = {{C::start_recording, "STARTING_RECORDING"},
                                                               {C::detected_meeting, "DETECTING_MEETING"},
                                                               {C::saved_transcription, "SAVING_TRANSCRIPTION"}};
    for (const auto& [c, raw] : categories) {
        EXPECT_EQ(UNNotificationCategory::rawValue(c), raw);
        EXPECT_EQ(UNNotificationCategory::fromRaw(raw), c);
    }
    const std::vector<std::pair<A, std::string>> actions = {
        {A::cancel_recording, "CANCEL_RECORDING"}, {A::start_recording, "START_RECORDING"}, {A::memory, "OPEN_MEMORY"}};
    for (const auto& [a, raw] : actions) {
        EXPECT_EQ(UNNotificationAction::rawValue(a), raw);
        EXPECT_EQ(UNNotificationAction::fromRaw(raw), a);
    }
    for (const char* text : {"starting_recording", "START_RECORDING ", "", "STARTING_RECORDING"})
        EXPECT_EQ(UNNotificationAction::fromRaw(text), std::nullopt) << text;
    EXPECT_EQ(UNNotificationCategory::fromRaw("Detecting_Meeting"), std::nullopt);
}

TEST(UserNotificationCategories, EachHoldsOneActionWithoutOptions) {
    struct Case {
        platform::NotificationCategory category;
        std::string identifier, actionIdentifier, title;
    };
    const std::vector<Case> cases = {
        {UNNotificationCategory::START_RECORDING(), "STARTING_RECORDING", "CANCEL_RECORDING", "Cancel Recording"},
        {UNNotificationCategory::DETECTED_MEETING(), "DETECTING_MEETING", "START_RECORDING", "Start Recording"},
        {UNNotificationCategory::SAVED_TRANSCRIPTION(), "SAVING_TRANSCRIPTION", "OPEN_MEMORY", "Open Meetings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(c.category.identifier, c.identifier);
        ASSERT_EQ(c.category.actions.size(), 1u);
        EXPECT_EQ(c.category.actions[0].identifier, c.actionIdentifier);
        EXPECT_EQ(c.category.actions[0].title, c.title);
        EXPECT_EQ(c.category.actions[0].options, 0u);
        EXPECT_TRUE(c.category.intentIdentifiers.empty());
        EXPECT_EQ(c.category.options, 0u);
    }
}

TEST(UserNotificationContents, SilentWithTheirTitlesAndUserInfo) {
    auto detected = UNNotificationContent::detectedMeeting(MeetingPlatform::google_chrome_beta);
    EXPECT_EQ(detected.categoryIdentifier, "DETECTING_MEETING");
    EXPECT_EQ(detected.title, "Transcribe this meeting?");
    EXPECT_EQ(detected.subtitle, std::nullopt);
    EXPECT_EQ(detected.userInfo, (QVariantMap{{"platform", QString("google_chrome_beta")}}));

    auto saved = UNNotificationContent::savedTranscription();
    EXPECT_EQ(saved.categoryIdentifier, "SAVING_TRANSCRIPTION");
    EXPECT_EQ(saved.title, "Your transcription was automatically saved!");
    EXPECT_EQ(saved.subtitle, std::nullopt);
    EXPECT_TRUE(saved.userInfo.isEmpty());

    for (const auto& c : {detected, saved, UNNotificationContent::startRecording()}) {
        EXPECT_EQ(c.body, std::nullopt);
        EXPECT_EQ(c.sound, std::nullopt);
        EXPECT_EQ(c.badge, std::nullopt);
        EXPECT_EQ(c.threadIdentifier, std::nullopt);
    }
}

TEST(UserNotificationContents, RecordingSubtitleNamesTheSignedInAddressOrYourEmail) {
    test::AccountsEnvironment env; // a backend for the profiles' own requests
    auto profile = [](std::optional<std::string> email) {
        return test::offMain([&] {
            return std::make_shared<Profile>("u1", "Ada", std::nullopt, std::nullopt, email, "Ada", std::nullopt, false);
        });
    };
    auto subject = Profile::current().load();
    const std::vector<std::pair<std::shared_ptr<Profile>, std::string>> cases = {
        {nullptr, "your email"},
        {profile(std::nullopt), "your email"},
        {profile("ada@example.com"), "ada@example.com"},
    };
    for (const auto& [current, address] : cases) {
        subject->send(current);
        auto c = UNNotificationContent::startRecording();
        EXPECT_EQ(c.categoryIdentifier, "STARTING_RECORDING");
        EXPECT_EQ(c.title, "Transcribing audio");
        EXPECT_EQ(c.subtitle, "Your meeting notes will be sent to " + address + " once complete");
        EXPECT_TRUE(c.userInfo.isEmpty());
    }
    subject->send(nullptr);
}

TEST(UserNotificationRequests, FreshIdentifiersAndTheGivenTrigger) {
    auto first = UNNotificationRequest::detectedMeeting(std::nullopt, MeetingPlatform::zoom);
    auto second = UNNotificationRequest::detectedMeeting(std::nullopt, MeetingPlatform::zoom);
    EXPECT_EQ(first.identifier.size(), 16u);
    EXPECT_NE(first.identifier, second.identifier);
    EXPECT_EQ(first.content, second.content);
    EXPECT_EQ(first.trigger, std::nullopt);

    platform::NotificationTrigger later{5.0, false};
    auto saved = UNNotificationRequest::savedTranscription(later);
    EXPECT_EQ(saved.trigger, later);
    EXPECT_EQ(saved.content.categoryIdentifier, "SAVING_TRANSCRIPTION");
    EXPECT_EQ(UNNotificationRequest::startRecording(std::nullopt).content.categoryIdentifier, "STARTING_RECORDING");
}

TEST_F(UserNotificationCenterTest, FirstUseRegistersTheThreeCategoriesOnceAndBecomesTheDelegate) {
    EXPECT_FALSE(center->hasDelegate());
    UserNotificationCenter::requestAuthorization({});
    UserNotificationCenter::scheduleNotification(UNNotificationRequest::savedTranscription(std::nullopt), {});
    UserNotificationCenter::requestAuthorization({});
    settle();
    EXPECT_TRUE(center->hasDelegate());
    EXPECT_EQ(center->categoryRegistrations(), 1);
    std::set<std::string> identifiers;
    for (const auto& c : center->categories()) identifiers.insert(c.identifier);
    EXPECT_EQ(identifiers, (std::set<std::string>{"STARTING_RECORDING", "DETECTING_MEETING", "SAVING_TRANSCRIPTION"}));
    // Alerts only: no sound, no badge.
    EXPECT_EQ(center->authorizationRequests(),
              (std::vector<unsigned>{platform::authorizationOptionAlert, platform::authorizationOptionAlert}));
}

TEST_F(UserNotificationCenterTest, PermissionCallbackRunsOnlyForAnError) {
    Callback granted, refused, failed;
    center->setAuthorizationAnswer(true);
    UserNotificationCenter::requestAuthorization(granted.get());
    settle();
    EXPECT_EQ(center->authorizationStatus(), NotificationAuthorizationStatus::authorized);

    center->setAuthorizationStatus(NotificationAuthorizationStatus::notDetermined);
    center->setAuthorizationAnswer(false);
    UserNotificationCenter::requestAuthorization(refused.get());
    settle();
    EXPECT_EQ(center->authorizationStatus(), NotificationAuthorizationStatus::denied);

    const NotificationError error{"UNErrorDomain", 1, "Notifications are not allowed for this application"};
    center->setAuthorizationAnswer(false, error);
    UserNotificationCenter::requestAuthorization(failed.get());
    settle();

    EXPECT_EQ(granted.calls, 0);
    EXPECT_EQ(refused.calls, 0);
    EXPECT_EQ(failed.calls, 1);
    EXPECT_EQ(failed.error, error);
}

TEST_F(UserNotificationCenterTest, SchedulingChecksTheStatusFirst) {
    struct Case {
        NotificationAuthorizationStatus status;
        bool shown;
        std::string text;
    };
    const std::vector<Case> cases = {
        {NotificationAuthorizationStatus::authorized, true, "authorized"},
        {NotificationAuthorizationStatus::provisional, true, "provisional"},
        {NotificationAuthorizationStatus::notDetermined, false, "notDetermined"},
        {NotificationAuthorizationStatus::denied, false, "denied"},
        {NotificationAuthorizationStatus::ephemeral, false, "ephemeral"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        center->reset();
        center->setAuthorizationStatus(c.status);
        Callback callback;
        auto request = UNNotificationRequest::detectedMeeting(std::nullopt, MeetingPlatform::zoom);
        UserNotificationCenter::scheduleNotification(request, callback.get());
        settle();
        EXPECT_EQ(callback.calls, 0);
        const std::string message = "notifications authorization status invalid: " + c.text;
        if (c.shown) {
            EXPECT_EQ(center->delivered(), std::vector<platform::NotificationRequest>{request});
            EXPECT_FALSE(test::wasLogged("invalidNotifyStatus", message));
        } else {
            EXPECT_TRUE(center->delivered().empty());
            EXPECT_TRUE(test::wasLogged("invalidNotifyStatus", message));
        }
    }
}

TEST_F(UserNotificationCenterTest, AddFailureReachesTheCallbackAndTwoMeetingsGiveTwoNotifications) {
    center->setAuthorizationStatus(NotificationAuthorizationStatus::authorized);
    const NotificationError error{"UNErrorDomain", 3, "The notification could not be added"};
    center->setAddError(error);
    Callback failed;
    UserNotificationCenter::scheduleNotification(UNNotificationRequest::savedTranscription(std::nullopt), failed.get());
    settle();
    EXPECT_EQ(failed.calls, 1);
    EXPECT_EQ(failed.error, error);

    center->setAddError(std::nullopt);
    Callback ok;
    UserNotificationCenter::scheduleNotification(UNNotificationRequest::detectedMeeting(std::nullopt, MeetingPlatform::zoom),
                                                 ok.get());
    UserNotificationCenter::scheduleNotification(UNNotificationRequest::detectedMeeting(std::nullopt, MeetingPlatform::zoom),
                                                 ok.get());
    settle();
    EXPECT_EQ(ok.calls, 0);
    auto delivered = center->delivered();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_NE(delivered[0].identifier, delivered[1].identifier);
}

TEST_F(UserNotificationCenterTest, StartRecordingPostsStartTranscribeWithThePlatform) {
    Received started(VelmoraNotifications::startTranscribe);
    respond("START_RECORDING", UNNotificationRequest::detectedMeeting(std::nullopt, MeetingPlatform::zoom));
    auto notices = started.all();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_FALSE(notices[0].object.has_value());
    ASSERT_TRUE(notices[0].userInfo);
    EXPECT_EQ(notices[0].userInfo->size(), 1u);
    const auto* metadata = notices[0].value<JSON>("metadata");
    ASSERT_NE(metadata, nullptr);
    EXPECT_EQ(*metadata, JSON::makeDictionary({{"platform", JSON("zoom")}}));
    // Posted on the facility's thread, not the test's.
    EXPECT_NE(started.threads[0], std::this_thread::get_id());
}

TEST_F(UserNotificationCenterTest, StartRecordingWithoutTextPlatformPostsAndLogsNothing) {
    Received started(VelmoraNotifications::startTranscribe);
    UserNotificationCenter::requestAuthorization({});
    settle();
    // Signing the fixture in makes the cloud say hello on its own queue, whose
    // failure may land at any moment: only the answers' own lines count.
    const auto answersLogged = [] {
        const auto all = Log::recentMessages();
        return std::count_if(all.begin(), all.end(), [](const std::string& m) { return m.find("hello command") == std::string::npos; });
    };
    const auto logged = answersLogged();
    auto missing = UNNotificationRequest::savedTranscription(std::nullopt);
    auto number = UNNotificationRequest::detectedMeeting(std::nullopt, MeetingPlatform::zoom);
    number.content.userInfo["platform"] = 7;
    respond("START_RECORDING", missing);
    respond("START_RECORDING", number);
    EXPECT_TRUE(started.all().empty());
    EXPECT_EQ(answersLogged(), logged);
}

TEST_F(UserNotificationCenterTest, CancelRecordingPostsDiscardRecordingWithoutUserInfo) {
    Received discarded(VelmoraNotifications::discardRecording);
    Received started(VelmoraNotifications::startTranscribe);
    respond("CANCEL_RECORDING", UNNotificationRequest::startRecording(std::nullopt));
    auto notices = discarded.all();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_FALSE(notices[0].object.has_value());
    EXPECT_FALSE(notices[0].userInfo.has_value());
    EXPECT_TRUE(started.all().empty());
}

TEST_F(UserNotificationCenterTest, OpenMeetingsOpensTheMemoryLinkWithTheApplicationItself) {
    const std::filesystem::path app = "/Applications/Velmora.app";
    workspace->installApplication({platform::Bundle::identifier(), app, {}, std::nullopt});
    respond("OPEN_MEMORY", UNNotificationRequest::savedTranscription(std::nullopt));
    workspace->uninstallApplication(platform::Bundle::identifier());
    respond("OPEN_MEMORY", UNNotificationRequest::savedTranscription(std::nullopt));
    EXPECT_EQ(workspace->opened(), (std::vector<SimulatedWorkspace::Opened>{{"velmora://memory", app},
                                                                           {"velmora://memory", std::nullopt}}));
}

TEST_F(UserNotificationCenterTest, WithdrawnAtSignOutAndAnsweredAfterItOnlyTheCancelActs) {
    center->setAuthorizationStatus(NotificationAuthorizationStatus::authorized);
    UserNotificationCenter::scheduleNotification(UNNotificationRequest::savedTranscription(std::nullopt), {});
    settle();
    UserNotificationCenter::scheduleNotification(UNNotificationRequest::detectedMeeting(std::nullopt, MeetingPlatform::zoom), {});
    settle();
    ASSERT_EQ(center->delivered().size(), 2u);
    const auto shown = center->delivered();
    UserNotificationCenter::withdrawAll();
    settle();
    EXPECT_TRUE(center->delivered().empty());
    EXPECT_EQ(center->withdrawals(), 1);

    // Answered as the sign-out withdrew them: nothing opens or starts for a session that is gone.
    AuthRepository::shared().authState.send(AuthState::notSignedIn());
    Received discarded(VelmoraNotifications::discardRecording);
    Received started(VelmoraNotifications::startTranscribe);
    respond("OPEN_MEMORY", shown[0]);
    respond("START_RECORDING", shown[1]);
    EXPECT_TRUE(workspace->opened().empty());
    EXPECT_TRUE(started.all().empty());
    EXPECT_TRUE(test::wasLogged("signedOutNotificationAction", "ignored notification action OPEN_MEMORY while signed out"));
    // Cancelling a recording start stays harmless whoever is signed in.
    respond("CANCEL_RECORDING", UNNotificationRequest::startRecording(std::nullopt));
    EXPECT_EQ(discarded.all().size(), 1u);
}

TEST_F(UserNotificationCenterTest, AWithdrawnOrAnsweredOfferLeavesTheListAndTheRestStay) {
    center->setAuthorizationStatus(NotificationAuthorizationStatus::authorized);
    std::mutex lock;
    std::vector<std::string> shownOnScreen;
    std::vector<std::vector<std::string>> withdrawn;
    center->setDeliveryObserver([&](const platform::NotificationRequest& r) {
        std::lock_guard guard(lock);
        shownOnScreen.push_back(r.identifier);
    });
    center->setWithdrawalObserver([&](const std::optional<std::vector<std::string>>& ids) {
        std::lock_guard guard(lock);
        withdrawn.push_back(ids.value_or(std::vector<std::string>{"all"}));
    });
    const auto saved = UNNotificationRequest::savedTranscription(std::nullopt);
    const auto first = UNNotificationRequest::detectedMeeting(std::nullopt, MeetingPlatform::zoom);
    const auto second = UNNotificationRequest::detectedMeeting(std::nullopt, MeetingPlatform::microsoft_teams2);
    for (const auto& r : {saved, first, second}) UserNotificationCenter::scheduleNotification(r, {});
    settle();
    const auto identifiers = [&] {
        std::vector<std::string> out;
        for (const auto& r : center->delivered()) out.push_back(r.identifier);
        return out;
    };
    ASSERT_EQ(identifiers(), (std::vector<std::string>{saved.identifier, first.identifier, second.identifier}));

    UserNotificationCenter::withdraw({first.identifier});
    settle();
    EXPECT_EQ(identifiers(), (std::vector<std::string>{saved.identifier, second.identifier}));
    // An answered offer goes too, whatever the answer did.
    respond("START_RECORDING", second);
    EXPECT_EQ(identifiers(), (std::vector<std::string>{saved.identifier}));

    // Withdrawn at once after it was asked for: the desktop may or may not
    // have shown it meanwhile, but it is gone and nothing else comes back.
    const auto late = UNNotificationRequest::detectedMeeting(std::nullopt, MeetingPlatform::zoom);
    UserNotificationCenter::scheduleNotification(late, {});
    UserNotificationCenter::withdraw({late.identifier});
    settle();
    EXPECT_EQ(identifiers(), (std::vector<std::string>{saved.identifier}));
    std::lock_guard guard(lock);
    if (shownOnScreen.size() == 4) EXPECT_EQ(shownOnScreen.back(), late.identifier);
    shownOnScreen.resize(std::min<std::size_t>(shownOnScreen.size(), 3));
    EXPECT_EQ(shownOnScreen, (std::vector<std::string>{saved.identifier, first.identifier, second.identifier}));
    EXPECT_EQ(withdrawn, (std::vector<std::vector<std::string>>{{first.identifier}, {second.identifier}, {late.identifier}}));
    center->setDeliveryObserver(nullptr);
    center->setWithdrawalObserver(nullptr);
}

TEST_F(UserNotificationCenterTest, OtherActionsLogAnErrorAndPostNothing) {
    Received discarded(VelmoraNotifications::discardRecording);
    Received started(VelmoraNotifications::startTranscribe);
    for (std::string action : {std::string(platform::kNotificationDefaultActionIdentifier), std::string("start_recording"),
                               std::string("STARTING_RECORDING")}) {
        respond(action, UNNotificationRequest::detectedMeeting(std::nullopt, MeetingPlatform::zoom));
        EXPECT_TRUE(test::wasLogged("invalidActionIdentifier", "received invalid action identifier: " + action));
    }
    EXPECT_TRUE(discarded.all().empty());
    EXPECT_TRUE(started.all().empty());
    EXPECT_TRUE(workspace->opened().empty());
}
