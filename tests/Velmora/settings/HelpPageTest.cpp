// The help page: each card and button records its event and hands its
// address to the desktop; the update check reaches the updater.
#include <QLabel>

#include <gtest/gtest.h>

#include "Platform/sim/SimulatedWorkspace.h"
#include "SettingsTestSupport.h"
#include "Velmora/app/ExtensionStores.h"
#include "Velmora/settings/SettingsHelpAndSupportView.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "VelmoraKit/system/Config.h"
#include "VelmoraKit/system/System.h"
#include "support/RecordedEvents.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using telemetry::Command;

namespace {

class HelpPage : public SettingsTest {
protected:
    void TearDown() override {
        SupportAddresses::setCurrent(std::nullopt);
        SettingsTest::TearDown();
    }
    std::vector<std::string> opened() const {
        std::vector<std::string> out;
        for (const auto& o : workspace->opened()) out.push_back(o.url);
        return out;
    }
    std::shared_ptr<platform::sim::SimulatedWorkspace> workspace = platform::sim::SimulatedWorkspace::install();
    RecordedEvents events;
};

TEST_F(HelpPage, EveryActionRecordsItsEventThenOpensItsAddress) {
    int updateChecks = 0;
    auto view = std::make_unique<SettingsHelpAndSupportView>(nullptr, [&] { ++updateChecks; });
    present(view, {760, 900});
    snapshot(*view, "settings-help-and-support");
    EXPECT_EQ(view->versionLabel()->text(),
              QString::fromStdString("Version " + System::bundleShortVersionString() + " (" + System::bundleBuild() + ")"));
    ASSERT_EQ(view->cards().size(), 4u);
    EXPECT_TRUE(view->cards()[2]->findChild<QLabel*>("description")->text().contains("email care@velmora.app."));
    const struct {
        const char* what;
        QWidget* target;
        Command command;
        std::optional<std::string> value;
        std::optional<std::string> url;
    } cases[] = {
        {"community", view->cards()[0], Command::support_join_community_clicked, {}, "https://velmora.app/community"},
        {"help page", view->cards()[1], Command::support_help_page_visited, {}, "https://velmora.app/help"},
        {"email", view->cards()[2], Command::support_email_care_clicked, {}, "mailto:care@velmora.app"},
        {"coaching", view->cards()[3], Command::support_book_coaching_clicked, {}, "https://velmora.app/book-a-coaching-session"},
        {"chrome", view->chromeButton(), Command::permission_extension_plugin_selected, "chrome", "https://chromewebstore.google.com/detail/velmora"},
        {"safari", view->safariButton(), Command::permission_extension_plugin_selected, "safari", "https://apps.apple.com/app/velmora-for-safari"},
        {"release notes", view->releaseNotesButton(), Command::support_release_notes_checked, {}, "https://velmora.app/release-notes"},
        {"updates", view->updatesButton(), Command::support_updates_checked, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        const std::size_t before = workspace->opened().size();
        // A card acts on a click anywhere inside it, not only on its title.
        click(c.target, QPoint(c.target->width() - 4, c.target->height() - 4));
        const auto recorded = events.of(c.command);
        ASSERT_EQ(recorded.size(), 1u);
        if (c.value) {
            EXPECT_EQ(recorded[0].second.at("value"), *c.value);
        }
        if (c.url) {
            ASSERT_EQ(workspace->opened().size(), before + 1);
            EXPECT_EQ(opened().back(), *c.url);
        } else {
            EXPECT_EQ(workspace->opened().size(), before);
        }
    }
    EXPECT_EQ(updateChecks, 1);
    // Hovering a card colours its title.
    hover(view->cards()[1]);
    EXPECT_EQ(view->cards()[1]->titleLabel()->palette().color(QPalette::WindowText), style::color("links"));
}

// Every address the page opens comes from the deployment's configuration:
// one that is missing, not a web or mail address, or malformed leaves its
// button inert (never fatal); a sound one is opened as written.
TEST_F(HelpPage, AMissingOrInvalidAddressLeavesItsButtonInert) {
    const struct {
        const char* what;
        std::optional<std::string> configured;
        std::optional<std::string> opens;
    } cases[] = {
        {"missing", std::nullopt, std::nullopt},
        {"another scheme", "ftp://velmora.test/help", std::nullopt},
        {"a script", "javascript:alert(1)", std::nullopt},
        {"a local file", "file:///etc/passwd", std::nullopt},
        {"a web address without a host", "https:///help", std::nullopt},
        {"a mail address without a recipient", "mailto:", std::nullopt},
        {"not an address", "the help page", std::nullopt},
        {"malformed", "https://velmora test/help", std::nullopt},
        {"a web address", "https://velmora.test/help?topic=start", "https://velmora.test/help?topic=start"},
        {"a mail address", "mailto:care@velmora.test", "mailto:care@velmora.test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string yaml = "support:\n";
        for (const char* key : {"community_invite", "help_page", "support_email", "coaching_booking", "release_notes"}) {
            if (c.configured) yaml += std::string("  ") + key + ": \"" + *c.configured + "\"\n";
        }
        yaml += "browser_extension:\n";
        for (const char* key : {"chrome_store", "safari_store"}) {
            if (c.configured) yaml += std::string("  ") + key + ": \"" + *c.configured + "\"\n";
        }
        const auto document = YamlNode::parse(yaml);
        ASSERT_TRUE(document);
        SupportAddresses::setCurrent(SupportAddresses::fromConfig((*document)["support"], (*document)["browser_extension"]));
        events.clear();
        auto view = std::make_unique<SettingsHelpAndSupportView>(nullptr, [] {});
        present(view, {760, 900});
        const auto cards = view->cards();
        std::vector<QWidget*> targets(cards.begin(), cards.end());
        targets.insert(targets.end(), {view->chromeButton(), view->safariButton(), view->releaseNotesButton()});
        for (auto* target : targets) {
            SCOPED_TRACE(target->objectName().toStdString());
            const std::size_t before = workspace->opened().size();
            click(target);
            if (c.opens) {
                ASSERT_EQ(workspace->opened().size(), before + 1);
                EXPECT_EQ(opened().back(), *c.opens);
            } else {
                EXPECT_EQ(workspace->opened().size(), before);
            }
        }
        // The cards record their events all the same; the release notes only with an address to open.
        EXPECT_EQ(events.of(Command::support_help_page_visited).size(), 1u);
        EXPECT_EQ(events.of(Command::support_release_notes_checked).size(), c.opens ? 1u : 0u);
    }
}

} // namespace
