#include "ShellFixture.h"

#include <fstream>

#include "Platform/sim/SimulatedAppleEventManager.h"
#include "Platform/sim/SimulatedAppleScriptRunner.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/app/Alerts.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/ask/SourceLinks.h"
#include "Velmora/memory/MemoryViewModel.h"
#include "Velmora/shell/DeepLinker.h"
#include "VelmoraKit/core/Logger.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/System.h"
#include "support/RecentLog.h"
#include "support/RecordedEvents.h"
#include "support/TempDir.h"

using namespace velmora;
using namespace velmora::test;
using app::DeepLinker;
using app::DeepLinkHost;
using platform::AppleEvent;

namespace {

AppleEvent urlEvent(std::optional<std::string> text, bool withDescriptor = true) {
    AppleEvent e{platform::kInternetEventClass, platform::kAEGetURL, std::nullopt};
    if (withDescriptor) e.directObject = AppleEvent::Descriptor{std::move(text)};
    return e;
}

class DeepLinks : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        scripts = platform::sim::SimulatedAppleScriptRunner::install();
        workspace = platform::sim::SimulatedWorkspace::install();
        maestro().observeState();
        ASSERT_TRUE(showsEventually("signedOut(nil)"));
    }
    // Through the desktop's event, as a link opened in a browser arrives.
    void open(const std::string& link) { ASSERT_TRUE(platform::sim::SimulatedAppleEventManager::current()->deliver(urlEvent(link))); }
    std::vector<std::string> opened() {
        std::vector<std::string> out;
        for (const auto& o : workspace->opened()) out.push_back(o.url);
        return out;
    }

    std::shared_ptr<platform::sim::SimulatedAppleScriptRunner> scripts;
    std::shared_ptr<platform::sim::SimulatedWorkspace> workspace;
};

TEST(DeepLinkHosts, NineExactHostsAndNothingElse) {
    for (auto host : {DeepLinkHost::entity, DeepLinkHost::snapshot, DeepLinkHost::open, DeepLinkHost::mtg, DeepLinkHost::otp,
                      DeepLinkHost::authorized, DeepLinkHost::memory, DeepLinkHost::thread}) {
        EXPECT_EQ(app::deepLinkHostFromRaw(app::rawValue(host)), host) << app::rawValue(host);
    }
    for (const char* other : {"Memory", "memory ", " memory", "memor", "memoryy", "", "ENTITY"}) {
        EXPECT_EQ(app::deepLinkHostFromRaw(other), std::nullopt) << "\"" << other << "\"";
    }
}

TEST_F(DeepLinks, TheURLOpenEventIsHandledOnceRegisteredAndMalformedEventsOnlyLog) {
    EXPECT_EQ(platform::sim::SimulatedAppleEventManager::current()->registrations(platform::kInternetEventClass, platform::kAEGetURL), 1);
    DeepLinker::registerForEvents();
    EXPECT_EQ(&DeepLinker::shared(), &DeepLinker::shared());

    struct Case {
        AppleEvent event;
        const char* key;
    };
    const Case cases[] = {
        {urlEvent(std::nullopt, false), "<missingDescriptor>"},
        {urlEvent(std::nullopt), "<missingUrlInEvent>"},
        {urlEvent("not a link at all"), "<missingUrlInEvent>"},
        {urlEvent("velmora://Memory"), "<failDeepLinkHost> failed to get valid host from url: Memory"},
        {urlEvent("velmora:memory"), "<failDeepLinkHost> failed to get valid host from url: (nil)"},
        {urlEvent("velmora://entity"), "<missingPathId>"},
        {urlEvent("velmora://snapshot"), "<missingPathId>"},
        {urlEvent("velmora://mtg?tid"), "<invalidMeetingId>"},
        {urlEvent("velmora://thread?name=x"), "<invalidThreadId>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(platform::sim::SimulatedAppleEventManager::current()->deliver(c.event));
        EXPECT_TRUE(loggedContaining(c.key));
    }
    drainMainQueue();
    EXPECT_EQ(shown(), "signedOut(nil)");
    EXPECT_TRUE(opened().empty());
}

TEST_F(DeepLinks, PagesOpenFromTheirHostsAndQueryItems) {
    struct Case {
        std::string link;
        const char* page;
    };
    const Case cases[] = {
        {"velmora://memory", "signedIn(landing(memory))"},
        {"velmora://mtg?tid=m1&tid=m2", "signedIn(landing(meeting(m1)))"},
        {"velmora://mtg?x=1&tid=", "signedIn(landing(meeting()))"},
        {"velmora://mtg?tid=a%20b#frag", "signedIn(landing(meeting(a b)))"},
    };
    // Pages open for a signed-in user only.
    signIn();
    // The landing view's first choice of page (Ask: every tutorial is done) comes before the links.
    open("velmora://mtg?tid=m0");
    ASSERT_TRUE(showsEventually("signedIn(landing(ask_velmora(nil)))"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        open(c.link);
        EXPECT_TRUE(showsEventually(c.page));
    }
    // The application's own links in memory results and sources take the same way.
    EXPECT_TRUE(app::openMemoryLink(QUrl("velmora://mtg?tid=m7")));
    EXPECT_TRUE(showsEventually("signedIn(landing(meeting(m7)))"));
    EXPECT_EQ(app::openSourceLink(QUrl("velmora://memory")), app::LinkOutcome::opened);
    EXPECT_TRUE(showsEventually("signedIn(landing(memory))"));
    stack.backend.on("GET", "/v1/thread", FakeBackend::Reply::json(200, R"({"links": {}, "threads": [
        {"id": "t0", "title": "", "u_at": "2024-05-02T10:00:00Z", "pinned": false, "owner": {"name": "", "is_me": true}},
        {"id": "t1", "title": "", "u_at": "2024-05-01T10:00:00Z", "pinned": false, "owner": {"name": "", "is_me": true}}]})"));
    open("velmora://thread?id=t1");
    EXPECT_TRUE(drainMainQueue([] {
        auto current = app::AskVelmoraThreadManager::shared().currentPartial.value();
        return current && current->id == "t1";
    }));
}

TEST_F(DeepLinks, NotesOpenOnlyByAStrictIdentifierThatCannotEndTheScriptText) {
    const std::string uuid = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";
    open("velmora://open/applenotes/" + uuid + "/ICNote/p42");
    ASSERT_EQ(scripts->scripts().size(), 1u);
    EXPECT_EQ(scripts->scripts()[0], "tell application \"Notes\"\nset selectedNoteName to name of note id \"x-coredata://" + uuid +
                                         "/ICNote/p42\"\nshow note selectedNoteName\nend tell");
    for (const std::string& hostile : std::vector<std::string>{
             "velmora://open/applenotes/",
             "velmora://open/applenotes/x%22%20%26%20(do%20shell%20script%20%22rm%20-rf%20~%22)%20%26%20%22",
             "velmora://open/applenotes/" + uuid + "/ICNote/p42%22",
             "velmora://open/applenotes/" + uuid + "/ICNote/p42/../../x",
             "velmora://open/notes/" + uuid + "/ICNote/p42",
         }) {
        SCOPED_TRACE(hostile);
        open(hostile);
        EXPECT_TRUE(loggedContaining("<invalidOpenCommand>"));
    }
    EXPECT_EQ(scripts->scripts().size(), 1u);
}

TEST_F(DeepLinks, AFloodOfInvalidLoginCodeLinksAddsFewShortLinesUnderOneKey) {
    telemetry::Counters::shared().takeAll();
    const std::size_t before = loggedMessages().size();
    const std::string padding(1000, 'p');
    for (int i = 0; i < 3000; ++i) open("velmora://otp?code=bad" + std::to_string(i) + "&x=" + padding);
    std::vector<std::string> lines;
    const auto messages = loggedMessages();
    for (std::size_t i = before; i < messages.size(); ++i) {
        if (messages[i].find("invalidOTPCode") != std::string::npos) lines.push_back(messages[i]);
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_LE(lines.size(), 100u);
    for (const auto& line : lines) {
        // The link once, cut: the line stays short however long the link.
        EXPECT_LE(line.size(), 400u) << line;
        EXPECT_EQ(line.find("velmora://otp"), line.rfind("velmora://otp")) << line;
    }
    EXPECT_TRUE(loggedContaining("<invalidOTPCode> received invalid otp code velmora://otp?code=bad0&x=ppp"));
    std::size_t otpTags = 0;
    for (const auto& [key, value] : telemetry::Counters::shared().snapshot()) {
        if (key.type == telemetry::CounterType::sum && key.counter == telemetry::Counter::error && key.tag &&
            key.tag->rfind("invalidOTPCode", 0) == 0)
            ++otpTags;
    }
    EXPECT_EQ(otpTags, 1u);
}

TEST_F(DeepLinks, ALoginCodeCountsOnlyWhileThisDeviceWaitsForOne) {
    RecordedEvents events;
    for (const char* link : {"velmora://otp?code=12345", "velmora://otp?code=12345a", "velmora://otp?code=+12345",
                             "velmora://otp?code=1234567", "velmora://otp?code"}) {
        SCOPED_TRACE(link);
        open(link);
        EXPECT_TRUE(loggedContaining("<invalidOTPCode"));
    }
    // A well-formed code that this device never asked for: a page cannot sign the user into its own account.
    open("velmora://otp?code=123456");
    EXPECT_TRUE(loggedContaining("<unexpectedOTPCode>"));
    EXPECT_TRUE(events.of(telemetry::Command::auth_verification_button_clicked).empty());

    // The user asked for a login link on this device: its code signs them in.
    ASSERT_TRUE(AuthRepository::shared().signinWithLoginLink(LocalStack::testEmail).wait(std::chrono::seconds(30)));
    const auto code = stack.identityProvider.lastCode(LocalStack::testEmail);
    ASSERT_TRUE(code);
    open("velmora://otp?code=" + *code);
    EXPECT_EQ(events.of(telemetry::Command::auth_verification_button_clicked).size(), 1u);
    EXPECT_TRUE(showsEventually("signedIn(landing(recentlyVerified(loginLink)))"));
}

TEST_F(DeepLinks, AnEmailVerificationCountsOnlyForASignUpOfThisDevice) {
    const std::string host = app::rawValue(DeepLinkHost::identityProvider);
    ASSERT_EQ(host, "127.0.0.1");
    open("velmora://" + host + "?message=Your%20Email%20was%20verified");
    EXPECT_TRUE(loggedContaining("<invalidAuth0callback>"));
    open("velmora://" + host + "?message=Your%20email%20was%20verified.%20Thanks");
    EXPECT_TRUE(drainMainQueue([] { return loggedContaining("<unexpectedVerification>"); }));
    EXPECT_FALSE(loggedContaining("failedEmailVerification"));
}

TEST_F(DeepLinks, SnapshotsOpenCapturedLinksAndDocumentsButNoOtherSchemeOrProgram) {
    signIn();
    const auto folder = *System::tmpDirectory();
    auto snapshot = [&](const char* id, const std::string& kind, const std::string& link, const char* source = nullptr) {
        std::string body = R"({"snapshot": {"kind": ")" + kind + R"(", "deep_link": ")" + link + "\"";
        if (source) body += std::string(R"(, "source_id": ")") + source + "\"";
        stack.backend.on("GET", QString("/v1/snapshot/") + id, FakeBackend::Reply::json(200, QByteArray::fromStdString(body + "}}")));
    };
    auto waitOpened = [&](std::size_t n) { return drainMainQueue([&] { return opened().size() >= n; }, std::chrono::seconds(10)); };

    // The links the sensors record open as they came, Mail's message link as its own text.
    const std::vector<std::pair<std::string, std::string>> links = {
        {"web", "https://example.com/page?q=1"},
        {"plain", "http://example.com/"},
        {"mail", "message://%3cCAF1=plan@mail.example.com%3e"},
        {"sms", "sms://open?message-guid=1234-ABCD"},
    };
    for (const auto& [id, link] : links) {
        snapshot(id.c_str(), "web", link);
        const auto before = opened().size();
        open("velmora://snapshot/" + id);
        ASSERT_TRUE(waitOpened(before + 1)) << id;
        EXPECT_EQ(opened().back(), link);
    }
    std::size_t count = opened().size();

    // A captured document elsewhere on disk is opened from a fresh copy in the download folder.
    stack.backend.on("GET", "/v1/blob/b1", FakeBackend::Reply::text(200, "%PDF-1.4", "application/pdf"));
    snapshot("doc", "file", "file:///home/ada/Reports/q3.pdf", "b1");
    open("velmora://snapshot/doc");
    ASSERT_TRUE(waitOpened(++count));
    EXPECT_EQ(opened().back(), QUrl::fromLocalFile(QString::fromStdString((folder / "q3.pdf").string())).toString().toStdString());

    // A document already in the download folder opens directly.
    std::ofstream(folder / "notes.txt") << "hello";
    snapshot("local", "transcription", QUrl::fromLocalFile(QString::fromStdString((folder / "notes.txt").string())).toString().toStdString());
    open("velmora://snapshot/local");
    ASSERT_TRUE(waitOpened(++count));
    EXPECT_TRUE(opened().back().ends_with("/notes.txt"));

    // A document that is still where it was captured opens in place, without a download.
    TempDir elsewhere;
    elsewhere.write("plan.pdf", "%PDF-1.4");
    const auto inPlace = QUrl::fromLocalFile(QString::fromStdString((elsewhere / "plan.pdf").string())).toString().toStdString();
    snapshot("inplace", "file", inPlace);
    open("velmora://snapshot/inplace");
    ASSERT_TRUE(waitOpened(++count));
    EXPECT_EQ(opened().back(), inPlace);
    // A program that is still there is not run: it goes the download's way and is refused by name.
    elsewhere.write("install.sh", "#!/bin/sh\n");
    std::filesystem::permissions(elsewhere / "install.sh", std::filesystem::perms::owner_all);

    struct Refused {
        const char* id;
        std::string kind, link;
        const char* source;
        const char* key;
    };
    stack.backend.on("GET", "/v1/blob/b2", FakeBackend::Reply::text(200, "#!/bin/sh\nrm -rf ~\n"));
    // Each refusal is also told to the user; the alerts are dismissed as they come.
    app::Alerts::clearAsked();
    app::Alerts::answerNextWith(std::vector<int>(32, 0));
    const Refused refused[] = {
        {"js", "web", "javascript:alert(1)", nullptr, "<refusedDeepLinkTarget>"},
        {"etc", "web", "file:///etc/passwd", nullptr, "<refusedDeepLinkTarget>"},
        {"app", "web", "otherapp://do-something", nullptr, "<refusedDeepLinkTarget>"},
        {"ftp", "web", "ftp://example.com/file", nullptr, "<refusedDeepLinkTarget>"},
        {"local-script", "file", QUrl::fromLocalFile(QString::fromStdString((elsewhere / "install.sh").string())).toString().toStdString(), "b2",
         "<refusedDeepLinkFile>"},
        {"script", "file", "file:///home/ada/install.sh", "b2", "<refusedDeepLinkFile>"},
        {"bundle", "file", "file:///Applications/Evil.app/", "b2", "<refusedDeepLinkFile>"},
        // Launchers, installers and profiles are never fetched, whatever their mode.
        {"location", "file", "file:///home/ada/Desktop/open.fileloc", "b2", "<refusedDeepLinkFile>"},
        {"package", "transcription", "file:///home/ada/Downloads/tool.deb", "b2", "<refusedDeepLinkFile>"},
        {"profile", "file", "file:///home/ada/Downloads/vpn.mobileconfig", "b2", "<refusedDeepLinkFile>"},
        // A web link with a line break in it, and a snapshot naming a snapshot.
        {"line break", "web", "https://example.com/a%0Arm", nullptr, "<refusedDeepLinkTarget>"},
        {"loop", "web", "velmora://snapshot/loop", nullptr, "<refusedDeepLinkTarget> snapshot loop links to another snapshot"},
        {"nosource", "file", "file:///home/ada/secret.pdf", nullptr, "<missingSourceId>"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.id);
        snapshot(r.id, r.kind, r.link, r.source);
        open(std::string("velmora://snapshot/") + r.id);
        EXPECT_TRUE(drainMainQueue([&] { return loggedContaining(r.key); }, std::chrono::seconds(10)));
    }
    EXPECT_EQ(opened().size(), count);
    EXPECT_FALSE(app::Alerts::asked().empty());
    // Nothing was downloaded for the refused files.
    EXPECT_TRUE(stack.backend.requests("/v1/blob/b2").empty());
    // A hostile file name never leaves the folder: the copy keeps its blob's name.
    EXPECT_EQ(DeepLinker::safeFileName("../../.ssh/authorized_keys"), std::nullopt);
    EXPECT_EQ(DeepLinker::safeFileName(".bashrc"), std::nullopt);
    EXPECT_EQ(DeepLinker::safeFileName("q3 report.pdf"), std::optional<std::string>("q3 report.pdf"));
}

} // namespace
