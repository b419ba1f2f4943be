// The privacy page: its two tabs, the block list (sorting into sections,
// removing, the categories stored and read back) and the questions.
#include <QLabel>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "Platform/sim/SimulatedWorkspace.h"
#include "SettingsTestSupport.h"
#include "Velmora/app/LinkBuilder.h"
#include "Velmora/settings/SettingsBlocklistView.h"
#include "Velmora/settings/SettingsPrivacyView.h"
#include "Zudevoz/events/Blocklist.h"
#include "support/CaptureEnvironment.h"
#include "support/RecordedEvents.h"

namespace privacy_page_test {

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Section = SettingsBlocklistViewModel::Section;
using BlockPage = SettingsBlocklistViewModel::Page;
using PrivacyPage = SettingsPrivacyNavigationViewModel::Page;
using FAQ = SettingsPrivacyMyDataView::FAQ;
using ItemList = SettingsBlocklistView::ItemList;
using telemetry::Command;

namespace {

class Privacy : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // The capture framework reads its categories from this store.
        VelmoraDefaults::setShared(std::make_shared<platform::UserDefaults>(defaultsDir / "capture.ini"));
        workspace = platform::sim::SimulatedWorkspace::install();
        workspace->installApplication({"com.example.zeta", "/Applications/Zeta.app", {{"CFBundleName", "Zeta"}}, pngOf(solidImage(32, 32, Qt::darkCyan))});
    }
    static std::vector<std::string> names(const std::vector<SettingsBlocklistViewModel::BlockedURL>& list) {
        std::vector<std::string> out;
        for (const auto& e : list) out.push_back(e.name);
        return out;
    }
    static std::vector<std::string> titles(const std::vector<BlockedCategory>& list) {
        std::vector<std::string> out;
        for (const auto& c : list) out.push_back(BlockedCategory::title(c.type) + (c.isBlocked ? "" : " (off)"));
        return out;
    }
    void block(std::initializer_list<const char*> urls) {
        for (const char* u : urls) zudevoz::Blocklist::add(QUrl(u));
    }
    std::size_t count(Command c) const { return events.of(c).size(); }
    // Whether the card's chevron, as painted, points down: the ink of its
    // middle column lies below the ink of its sides.
    static bool chevronPointsDown(const SettingsPrivacyMyDataView::FAQView& card) {
        const QImage image = card.findChild<QLabel*>("chevron")->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        const auto inkY = [&](int x) {
            double sum = 0;
            int n = 0;
            for (int y = 0; y < image.height(); ++y) {
                if (qAlpha(image.pixel(x, y)) > 128) {
                    sum += y;
                    ++n;
                }
            }
            return n ? sum / n : -1.0;
        };
        return inkY(image.width() / 2) > inkY(image.width() / 3);
    }
    // The texts of the list's rows of one kind, top to bottom.
    static std::vector<QString> rowTexts(const ItemList& list, ItemList::Kind kind) {
        std::vector<QString> out;
        for (int r = 0; r < list.model()->rowCount(); ++r) {
            const QModelIndex index = list.model()->index(r, 0);
            if (index.data(ItemList::kindRole).toInt() == int(kind)) out.push_back(index.data().toString());
        }
        return out;
    }
    static void hoverRow(ItemList& list, int row) {
        ASSERT_GE(row, 0);
        QTest::mouseMove(list.viewport(), list.visualRect(list.model()->index(row, 0)).center());
        drainMainQueue();
    }
    static void clickRowAt(ItemList& list, QPoint at) {
        QTest::mouseMove(list.viewport(), at);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
        drainMainQueue();
    }

    zudevoz::test::CaptureEnvironment capture;
    std::shared_ptr<platform::sim::SimulatedWorkspace> workspace;
    RecordedEvents events;
};

TEST_F(Privacy, BlockedItemsAreSortedIntoAppsWebsitesFilesAndOther) {
    block({"https://b.example/page", "file:///home/ada/notes.txt", "com.example.zeta", "com.example.gone", "https://a.example"});
    SettingsBlocklistViewModel model;
    // Each list keeps the blocklist's order (descending text).
    EXPECT_EQ(names(model.blockedApplications.value()), std::vector<std::string>{"Zeta"});
    EXPECT_EQ(names(model.blockedFiles.value()), std::vector<std::string>{"file:///home/ada/notes.txt"});
    EXPECT_EQ(names(model.blockedWebPages.value()),
              (std::vector<std::string>{"https://b.example/page", "https://a.example", "com.example.gone"}));
    EXPECT_TRUE(model.blockedMisc.value().empty());
    EXPECT_EQ(model.blockedItemsCount(), 5);
    const struct {
        const char* raw;
        std::optional<Section> section;
        std::size_t size;
    } sections[] = {{"apps", Section::apps, 1}, {"websites", Section::websites, 3}, {"files", Section::files, 1},
                    {"other", Section::other, 0}, {"Apps", std::nullopt, 0}};
    for (const auto& s : sections) {
        EXPECT_EQ(SettingsBlocklistViewModel::section(s.raw), s.section) << s.raw;
        if (s.section) {
            EXPECT_EQ(model.blockedItems(*s.section).size(), s.size) << s.raw;
        }
    }
    // Removing from the wrong section still records and unblocks.
    model.removeBlockedItem(Section::files, QUrl("https://a.example"));
    EXPECT_EQ(model.blockedWebPages.value().size(), 3u);
    EXPECT_EQ(count(Command::privacy_blocklist_item_deleted), 1u);
    EXPECT_EQ(zudevoz::Blocklist::read().size(), 4u);
}

TEST_F(Privacy, CategoryChoicesAreStoredUnderTheCaptureFrameworksKeysAndReadBack) {
    SettingsBlocklistViewModel first;
    EXPECT_EQ(titles(first.blockedCategories.value()),
              (std::vector<std::string>{"NSFW", "Banking", "Dating", "Games", "Health", "Passwords", "Incognito", "Legal"}));
    EXPECT_EQ(first.blockedCategoriesCount(), 8);
    const std::string bankingId = first.blockedCategories.value()[1].id;
    EXPECT_EQ(bankingId.size(), 16u);
    first.setCategory(bankingId, false);
    EXPECT_EQ(first.blockedCategories.value()[1].type, BlockedCategory::Type::banking);
    EXPECT_NE(first.blockedCategories.value()[1].id, bankingId);
    EXPECT_EQ(first.blockedCategoriesCount(), 7);
    const QVariantMap stored = VelmoraDefaults::shared()->object("blocklist_categories")->toMap();
    EXPECT_EQ(stored.size(), 8);
    EXPECT_EQ(stored.value("banking"), QVariant(false));
    EXPECT_EQ(stored.value("nsfw"), QVariant(true));
    // The capture framework reads the same choice.
    EXPECT_FALSE(zudevoz::Blocklist::getBlocklistCategories().at("banking"));
    // A new view model reads the choice back instead of resetting it.
    SettingsBlocklistViewModel second;
    EXPECT_EQ(second.blockedCategoriesCount(), 7);
    EXPECT_FALSE(second.blockedCategories.value()[1].isBlocked);
    // An unknown id changes nothing but still stores.
    second.setCategory("nope", true);
    EXPECT_EQ(second.blockedCategoriesCount(), 7);
}

TEST_F(Privacy, CategoryRecordsEncodeAndDecode) {
    const BlockedCategory banking{"abc", BlockedCategory::Type::banking, true};
    const JSON json = banking.toJSON();
    EXPECT_EQ(json["type"].rawString(WritingOptions{}), std::optional<std::string>(R"({"banking":{}})"));
    const auto back = BlockedCategory::fromJSON(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, "abc");
    EXPECT_EQ(back->type, BlockedCategory::Type::banking);
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {R"({"id": "a", "type": {}, "isBlocked": true})", "Invalid number of keys found, expected one."},
        {R"({"id": "a", "type": {"banking": {}, "games": {}}, "isBlocked": true})", "Invalid number of keys found, expected one."},
        {R"({"id": "a", "type": {"banking": {}}})", "keyNotFound: isBlocked"},
    };
    for (const auto& b : bad) EXPECT_EQ(BlockedCategory::fromJSON(JSON::parse(b.text)).error(), b.error) << b.text;
}

TEST_F(Privacy, TheBlockListPageShowsSectionsRemovesAtOnceAndEndsEmpty) {
    block({"file:///home/ada/notes.txt", "com.example.zeta"});
    auto view = std::make_unique<SettingsBlocklistView>(std::make_shared<SettingsBlocklistViewModel>());
    present(view, {700, 560});
    EXPECT_EQ(count(Command::privacy_blocklist_opened), 1u);
    EXPECT_EQ(count(Command::blocklist_blocked_by_me_opened), 1u);
    EXPECT_EQ(view->tab(BlockPage::myBlocklist)->numberLabel()->text(), "2");
    EXPECT_EQ(view->tab(BlockPage::velmoraCategories)->numberLabel()->text(), "8");
    auto* list = view->itemList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(rowTexts(*list, ItemList::Kind::header), (std::vector<QString>{"Apps", "Files"}));
    EXPECT_EQ(rowTexts(*list, ItemList::Kind::item), (std::vector<QString>{"Zeta", "file:///home/ada/notes.txt"}));
    snapshot(*view, "settings-blocklist-block-list-full");

    const int zeta = list->rowOf("Zeta");
    ASSERT_GE(zeta, 0);
    EXPECT_EQ(list->visualRect(list->model()->index(zeta, 0)).height(), 56);
    EXPECT_FALSE(list->showsTrash(zeta));
    hoverRow(*list, zeta);
    EXPECT_TRUE(list->showsTrash(zeta));
    EXPECT_FALSE(list->showsTrash(list->rowOf("file:///home/ada/notes.txt")));
    snapshot(*view, "settings-blocklist-block-list-hovered");
    // A click on the row beside its trash removes nothing.
    clickRowAt(*list, list->visualRect(list->model()->index(zeta, 0)).center());
    EXPECT_EQ(count(Command::privacy_blocklist_item_deleted), 0u);
    clickRowAt(*list, list->trashRect(zeta).center());
    EXPECT_EQ(view->itemList(), list) << "the list keeps its place";
    EXPECT_EQ(rowTexts(*list, ItemList::Kind::header), std::vector<QString>{"Files"});
    EXPECT_EQ(rowTexts(*list, ItemList::Kind::item), std::vector<QString>{"file:///home/ada/notes.txt"});
    EXPECT_EQ(view->tab(BlockPage::myBlocklist)->numberLabel()->text(), "1");
    EXPECT_EQ(count(Command::privacy_blocklist_item_deleted), 1u);
    EXPECT_EQ(count(Command::blocklist_blocked_by_me_opened), 1u) << "a redraw is not a new appearance";

    const int notes = list->rowOf("file:///home/ada/notes.txt");
    hoverRow(*list, notes);
    clickRowAt(*list, list->trashRect(notes).center());
    EXPECT_TRUE(zudevoz::Blocklist::read().empty());
    EXPECT_EQ(view->itemList(), nullptr);
    EXPECT_EQ(child<QLabel>(*view->page(), "empty")->text(), "You do not have any blocked items.");
    EXPECT_EQ(view->tab(BlockPage::myBlocklist)->numberLabel()->text(), "0");
    snapshot(*view, "settings-blocklist-block-list-empty");

    // The categories tab: the sentence and the eight rows in order.
    click(view->tab(BlockPage::velmoraCategories));
    EXPECT_EQ(view->viewModel()->currentPage.value(), BlockPage::velmoraCategories);
    EXPECT_TRUE(view->tab(BlockPage::velmoraCategories)->isSelected());
    EXPECT_EQ(count(Command::blocklist_blocked_categories_opened), 1u);
    std::vector<QString> rows;
    for (auto* t : view->page()->findChildren<QLabel*>("title")) rows.push_back(t->text());
    EXPECT_EQ(rows, (std::vector<QString>{"NSFW", "Banking", "Dating", "Games", "Health", "Passwords", "Incognito", "Legal"}));
    EXPECT_EQ(child<QLabel>(*view->page(), "sentence")->text(), "Velmora automatically detects and blocks content in these categories.");
    snapshot(*view, "settings-blocklist-blocked-categories");
    // The selected tab again changes nothing.
    click(view->tab(BlockPage::velmoraCategories));
    EXPECT_EQ(count(Command::blocklist_blocked_categories_opened), 1u);
}

TEST_F(Privacy, ALongBlockListKeepsItsPlaceAndTakesTheKeyboard) {
    std::vector<std::string> urls;
    for (int i = 0; i < 40; ++i) urls.push_back("https://site" + std::to_string(100 + i) + ".example/page");
    // Sorted first: a name that takes two lines and more.
    urls.push_back("https://www.a-rather-long-host-name-for-a-blocked-site.example/with/a/path/that/goes/on/and/on/and/on/index.html");
    for (const auto& u : urls) zudevoz::Blocklist::add(QUrl(QString::fromStdString(u)));
    auto view = std::make_unique<SettingsBlocklistView>(std::make_shared<SettingsBlocklistViewModel>());
    present(view, {700, 560});
    auto* list = view->itemList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(rowTexts(*list, ItemList::Kind::item).size(), urls.size());
    snapshot(*view, "settings-blocklist-block-list-long-names");

    // Scrolled down, a removal leaves the rest where they were.
    auto* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    drainMainQueue();
    const int scrolled = bar->value();
    const QModelIndex under = list->indexAt(list->viewport()->rect().center());
    ASSERT_TRUE(under.isValid());
    const QString removed = under.data().toString();
    const QString next = list->model()->index(under.row() + 1, 0).data().toString();
    hoverRow(*list, under.row());
    clickRowAt(*list, list->trashRect(under.row()).center());
    EXPECT_EQ(view->itemList(), list);
    EXPECT_EQ(list->rowOf(removed), -1);
    EXPECT_EQ(bar->value(), scrolled);
    // The next item moved up under the pointer, and shows its trash.
    EXPECT_EQ(list->indexAt(list->viewport()->rect().center()).data().toString(), next);
    EXPECT_TRUE(list->showsTrash(list->rowOf(next)));

    // The keyboard: Tab reaches the list, the arrows move among items only, Space removes.
    unhover(*view);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    for (int i = 0; i < 6 && !list->hasFocus(); ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : view.get(), Qt::Key_Tab);
    }
    ASSERT_TRUE(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    const QModelIndex current = list->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(current.data(ItemList::kindRole).toInt(), int(ItemList::Kind::item));
    EXPECT_TRUE(list->showsTrash(current.row()));
    const QString chosen = current.data().toString();
    snapshot(*view, "settings-blocklist-block-list-keyboard");
    QTest::keyClick(list, Qt::Key_Space);
    drainMainQueue();
    EXPECT_EQ(list->rowOf(chosen), -1);
    EXPECT_EQ(zudevoz::Blocklist::read().size(), urls.size() - 2);
    EXPECT_EQ(count(Command::privacy_blocklist_item_deleted), 2u);
}

TEST_F(Privacy, TheTabsColourUnderlineAndRebuildTheirPages) {
    auto model = std::make_shared<SettingsPrivacyNavigationViewModel>();
    auto view = std::make_unique<SettingsPrivacyView>(model);
    present(view, {760, 640});
    auto* blockList = view->tab(PrivacyPage::blockList);
    auto* faq = view->tab(PrivacyPage::myData);
    EXPECT_EQ(blockList->title(), "Block List");
    const struct {
        const char* when;
        std::function<void()> act;
        QColor blockText, blockLine, faqText, faqLine;
    } cases[] = {
        {"entered", [] {}, style::color("dark-headings"), style::color("dark-headings"), style::color("dark-body"), Qt::transparent},
        {"FAQ hovered", [&] { hover(faq); }, style::color("dark-headings"), style::color("dark-headings"), style::color("links"),
         Qt::transparent},
        {"selected hovered", [&] { hover(blockList); }, style::color("links"), style::color("links"), style::color("dark-body"),
         Qt::transparent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        c.act();
        EXPECT_EQ(blockList->textColor(), c.blockText);
        EXPECT_EQ(blockList->underlineColor(), c.blockLine);
        EXPECT_EQ(faq->textColor(), c.faqText);
        EXPECT_EQ(faq->underlineColor(), c.faqLine);
    }
    snapshot(*view, "settings-privacy-block-list");
    auto* firstList = dynamic_cast<SettingsBlocklistView*>(view->subPage());
    ASSERT_NE(firstList, nullptr);
    // The selected tab again builds the block list anew.
    click(blockList);
    EXPECT_NE(view->subPage(), firstList);
    click(faq);
    EXPECT_NE(dynamic_cast<SettingsPrivacyMyDataView*>(view->subPage()), nullptr);
    hover(faq);
    EXPECT_EQ(faq->underlineColor(), style::color("links")) << "hovered and selected";
    click(blockList);
    EXPECT_NE(dynamic_cast<SettingsBlocklistView*>(view->subPage()), nullptr);
    // Tabs stay at the leading edge, 24 apart.
    EXPECT_EQ(blockList->x(), 0);
    EXPECT_EQ(faq->x() - blockList->geometry().right() - 1, 24);
}

TEST_F(Privacy, QuestionsOpenOnAClickAndRecordTheirEvents) {
    auto view = std::make_unique<SettingsPrivacyMyDataView>();
    present(view, {700, 600});
    EXPECT_EQ(events.of(Command::privacy_FAQ_opened).size(), 1u);
    snapshot(*view, "settings-faq-closed");
    const struct {
        FAQ faq;
        const char* question;
        const char* source;
    } cards[] = {{FAQ::isMyDataPrivate, "Is my data private?", "data_private"},
                 {FAQ::isVelmoraSecure, "Is Velmora secure?", "velmora_secure"},
                 {FAQ::whatDoesVelmoraCapture, "What does Velmora capture?", "velmora_capture"}};
    int lastY = -1;
    for (const auto& c : cards) {
        SCOPED_TRACE(c.question);
        auto* card = view->card(c.faq);
        EXPECT_EQ(card->findChild<QLabel*>("question")->text(), c.question);
        EXPECT_GT(card->y(), lastY);
        lastY = card->y();
        // Closed, "chevron-up"; open, "chevron-down", as painted too.
        EXPECT_EQ(card->chevronName(), "chevron-up");
        EXPECT_FALSE(chevronPointsDown(*card));
        events.clear();
        click(card, QPoint(10, 10));
        EXPECT_TRUE(card->isExpanded());
        EXPECT_EQ(card->chevronName(), "chevron-down");
        EXPECT_TRUE(chevronPointsDown(*card));
        ASSERT_NE(card->answerView(), nullptr);
        const auto expanded = events.of(Command::privacy_FAQ_question_expanded);
        ASSERT_EQ(expanded.size(), 1u);
        EXPECT_EQ(expanded[0].second.at("source"), c.source);
    }
    // All three stay open.
    for (const auto& c : cards) EXPECT_TRUE(view->card(c.faq)->isExpanded());
    snapshot(*view, "settings-faq-expanded");
    events.clear();
    click(view->card(FAQ::isVelmoraSecure), QPoint(10, 10));
    EXPECT_FALSE(view->card(FAQ::isVelmoraSecure)->isExpanded());
    EXPECT_EQ(view->card(FAQ::isVelmoraSecure)->answerView(), nullptr);
    EXPECT_TRUE(events.all().empty());

    // The answers' links, and what each click records.
    EXPECT_TRUE(SettingsPrivacyMyDataView::answer(FAQ::isMyDataPrivate).contains("[privacy policy](https://www.velmora.app/privacy)"));
    EXPECT_TRUE(SettingsPrivacyMyDataView::answer(FAQ::isMyDataPrivate).contains("[terms and conditions](https://www.velmora.app/terms)"));
    const struct {
        FAQ faq;
        QUrl url;
        std::optional<std::string> value;
    } links[] = {
        {FAQ::isMyDataPrivate, LinkBuilder::termsURL(), "terms_and_conditions"},
        {FAQ::isMyDataPrivate, LinkBuilder::privacyURL(), "privacy_policy"},
        {FAQ::isMyDataPrivate, QUrl("https://example.org"), std::nullopt},
        {FAQ::isVelmoraSecure, LinkBuilder::trustURL(), "trust_center"},
    };
    for (const auto& l : links) {
        events.clear();
        view->card(l.faq)->linkClicked(l.url);
        const auto recorded = events.of(Command::legal_notes_clicked);
        ASSERT_EQ(recorded.size(), l.value ? 1u : 0u) << l.url.toString().toStdString();
        if (l.value) {
            EXPECT_EQ(recorded[0].second, (std::map<std::string, std::string>{{"value", *l.value}, {"source", "settings"}}));
        }
    }
}

} // namespace

}  // namespace privacy_page_test
