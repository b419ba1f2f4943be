// The one rule for links from outside the program (memory results, sources,
// snapshots, the upload queue panel): which schemes and which files open,
// how they are handed to the desktop, and how a refusal is logged and shown.
#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QWidget>

#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/app/Alerts.h"
#include "Velmora/app/OutsideLinks.h"
#include "Velmora/ask/SourceLinks.h"
#include "Velmora/memory/MemoryViewModel.h"
#include "support/MainQueue.h"
#include "support/RecentLog.h"
#include "support/TempDir.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
namespace fs = std::filesystem;
using Route = LinkVerdict::Route;

namespace {

QUrl fileLink(const fs::path& file) { return QUrl::fromLocalFile(QString::fromStdString(file.string())); }

class OutsideLinks : public ::testing::Test {
protected:
    void SetUp() override {
        workspace = platform::sim::SimulatedWorkspace::install();
        // An alert answered before lets the next one show.
        drainMainQueue();
        Alerts::clearAsked();
        // Every refusal's alert is answered at once, as a user would dismiss it.
        Alerts::answerNextWith(std::vector<int>(64, 0));
        for (const char* name : {"notes.txt", "Report.PDF", "photo.jpeg", "install.sh", "tool.jar", "Setup.pkg", "tool.deb", "vpn.mobileconfig",
                                 "app.desktop", "shortcut.fileloc", "shell.terminal", "page.webloc", "run.command", "page.html", "README"}) {
            files.write(name, "content");
        }
        files.write("tool.sh", "#!/bin/sh\n");
        files.write("runnable.pdf", "%PDF-1.4");
        for (const char* name : {"tool.sh", "runnable.pdf"}) {
            fs::permissions(files / name, fs::perms::owner_exec, fs::perm_options::add);
        }
        fs::create_symlink(files / "install.sh", files / "disguised.pdf");
        fs::create_symlink(files / "notes.txt", files / "alias.txt");
        fs::create_directories(files / "Evil.app" / "Contents");
    }

    std::shared_ptr<platform::sim::SimulatedWorkspace> workspace;
    TempDir files;
};

TEST_F(OutsideLinks, SchemesAndFileKindsTable) {
    struct Case {
        const char* what;
        QUrl link;
        LinkOutcome outcome;
        Route route = Route::none;
    };
    const Case cases[] = {
        // The links the sensors record open in their application.
        {"web page", QUrl("https://example.com/a?b=c"), LinkOutcome::opened, Route::application},
        {"plain web page", QUrl("http://example.com/"), LinkOutcome::opened, Route::application},
        {"mail message", QUrl("message:%3CCAF1=plan@mail.example.com%3E"), LinkOutcome::opened, Route::application},
        {"messages conversation", QUrl("sms://open?message-guid=1234-ABCD"), LinkOutcome::opened, Route::application},
        {"slack", QUrl("slack://channel?team=T1&id=C2"), LinkOutcome::opened, Route::application},
        {"notion", QUrl("notion://www.notion.so/Plan-0123"), LinkOutcome::opened, Route::application},
        // The application's own links go to its deep-link handler.
        {"own meeting link", QUrl("velmora://mtg?tid=m1"), LinkOutcome::opened, Route::ownLink},
        // Documents open, whatever the letter case of their kind, through links too.
        {"text", fileLink(files / "notes.txt"), LinkOutcome::opened, Route::document},
        {"pdf in capitals", fileLink(files / "Report.PDF"), LinkOutcome::opened, Route::document},
        {"picture", fileLink(files / "photo.jpeg"), LinkOutcome::opened, Route::document},
        {"link to a document", fileLink(files / "alias.txt"), LinkOutcome::opened, Route::document},
        // Programs, installers, scripts, launchers, profiles and links to them never do.
        {"script with the execute bit", fileLink(files / "tool.sh"), LinkOutcome::refused},
        {"script without it", fileLink(files / "install.sh"), LinkOutcome::refused},
        {"java archive", fileLink(files / "tool.jar"), LinkOutcome::refused},
        {"installer package", fileLink(files / "Setup.pkg"), LinkOutcome::refused},
        {"debian package", fileLink(files / "tool.deb"), LinkOutcome::refused},
        {"configuration profile", fileLink(files / "vpn.mobileconfig"), LinkOutcome::refused},
        {"desktop launcher", fileLink(files / "app.desktop"), LinkOutcome::refused},
        {"file location", fileLink(files / "shortcut.fileloc"), LinkOutcome::refused},
        {"terminal settings", fileLink(files / "shell.terminal"), LinkOutcome::refused},
        {"web location", fileLink(files / "page.webloc"), LinkOutcome::refused},
        {"command file", fileLink(files / "run.command"), LinkOutcome::refused},
        {"a document anyone may execute", fileLink(files / "runnable.pdf"), LinkOutcome::refused},
        {"a document name leading to a script", fileLink(files / "disguised.pdf"), LinkOutcome::refused},
        {"web page file", fileLink(files / "page.html"), LinkOutcome::refused},
        {"no kind at all", fileLink(files / "README"), LinkOutcome::refused},
        {"application bundle", fileLink(files / "Evil.app"), LinkOutcome::refused},
        {"folder", fileLink(files.path()), LinkOutcome::refused},
        {"missing file", fileLink(files / "gone.txt"), LinkOutcome::refused},
        {"file on another machine", QUrl("file://server/share/notes.txt"), LinkOutcome::refused},
        // Other schemes, and links with line breaks, are refused.
        {"script link", QUrl("javascript:alert(1)"), LinkOutcome::refused},
        {"file transfer", QUrl("ftp://example.com/file"), LinkOutcome::refused},
        {"another application", QUrl("zoommtg://join?confno=1"), LinkOutcome::refused},
        {"terminal", QUrl("ssh://example.com"), LinkOutcome::refused},
        {"escaped line break", QUrl("https://example.com/a%0D%0Ab"), LinkOutcome::refused},
        {"escaped line break in mail", QUrl("message:%3Ca%0A@b%3E"), LinkOutcome::refused},
        // No place of its own: nothing happens.
        {"dot slash", QUrl("./"), LinkOutcome::nothing},
        {"empty", QUrl(), LinkOutcome::nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LinkVerdict verdict = judgeOutsideLink(c.link);
        EXPECT_EQ(verdict.outcome, c.outcome);
        EXPECT_EQ(verdict.route, c.route);
        if (c.outcome == LinkOutcome::refused) {
            EXPECT_FALSE(verdict.reason.empty());
            EXPECT_FALSE(verdict.userText.isEmpty());
        }
        // Sources and memory results follow the same rule.
        EXPECT_EQ(sourceLinkOutcome(c.link), c.outcome);
    }
}

TEST_F(OutsideLinks, OpenedLinksReachTheDesktopAsTheirApplicationReadsThem) {
    EXPECT_TRUE(openMemoryLink(QUrl("message:%3CCAF1=plan@mail.example.com%3E")));
    EXPECT_EQ(openSourceLink(fileLink(files / "alias.txt")), LinkOutcome::opened);
    // The upload queue panel names the application of the snapshot.
    workspace->installApplication({"com.apple.Safari", "/Applications/Safari.app"});
    EXPECT_EQ(openOutsideLink(QUrl("https://example.com/"), "refusedSnapshotLink", std::string("com.apple.Safari")), LinkOutcome::opened);
    EXPECT_EQ(openOutsideLink(QUrl("https://example.org/"), "refusedSnapshotLink", std::string("com.example.not-installed")), LinkOutcome::opened);

    const auto opened = workspace->opened();
    ASSERT_EQ(opened.size(), 4u);
    // Mail's message link leaves as Mail's own text.
    EXPECT_EQ(opened[0].url, "message://%3cCAF1=plan@mail.example.com%3e");
    // A link to a document opens the document itself.
    EXPECT_EQ(QUrl(QString::fromStdString(opened[1].url)), fileLink(fs::canonical(files / "notes.txt")));
    EXPECT_EQ(opened[2].application, std::optional<fs::path>("/Applications/Safari.app"));
    EXPECT_EQ(opened[3].application, std::nullopt);
    EXPECT_TRUE(Alerts::asked().empty());
}

TEST_F(OutsideLinks, ARefusalIsLoggedOnceUnderTheCallersKeyAndShown) {
    Alerts::answerNextWith({});
    EXPECT_FALSE(openMemoryLink(fileLink(files / "install.sh")));
    EXPECT_EQ(openSourceLink(QUrl("ftp://example.com/file")), LinkOutcome::refused);
    drainMainQueue([] { return !Alerts::asked().empty(); });
    EXPECT_TRUE(workspace->opened().empty());

    std::size_t memoryLines = 0;
    for (const auto& m : loggedMessages()) memoryLines += m.starts_with("<refusedMemoryLink>");
    EXPECT_EQ(memoryLines, 1u);
    EXPECT_TRUE(wasLogged("refusedSourceLink", "refused a link of scheme \"ftp\""));
    // One alert stands at a time: the second refusal came while the first was up.
    ASSERT_EQ(Alerts::asked().size(), 1u);
    EXPECT_TRUE(Alerts::asked()[0].warning);
    EXPECT_TRUE(Alerts::asked()[0].informativeText.contains("install.sh")) << Alerts::asked()[0].informativeText.toStdString();
    for (auto* alert : QApplication::topLevelWidgets()) {
        if (alert->objectName() == Alerts::objectName) alert->close();
    }
    // Once it is dismissed the next refusal is shown again.
    EXPECT_EQ(openSourceLink(QUrl("javascript:alert(1)")), LinkOutcome::refused);
    EXPECT_TRUE(drainMainQueue([] { return Alerts::asked().size() == 2; }));
}

} // namespace
