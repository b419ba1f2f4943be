// The shortcut recorder and the shortcuts page: key sequences while
// recording, the registry's hooks, the chips, clearing and the hot keys.
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include "Platform/UserDefaults.h"
#include "Platform/sim/SimulatedHotKeys.h"
#include "Platform/sim/SimulatedKeyboardInputSource.h"
#include "SettingsTestSupport.h"
#include "Velmora/settings/SettingsShortcutsView.h"
#include "Velmora/settings/ShortcutRecorder.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmButton.h"
#include "VelmoraKit/accounts/Gatekeeper.h"
#include "VelmoraKit/accounts/Profile.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "support/LocalStack.h"
#include "support/RecordedEvents.h"
#include "support/TempDir.h"

namespace shortcuts_page_test {

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Shortcut = KeyboardShortcuts::Shortcut;
using Name = KeyboardShortcuts::Name;
using Recorder = KeyboardShortcuts::Recorder;
using telemetry::Command;

namespace {

constexpr std::int64_t cmd = 0x100, shift = 0x200, option = 0x800, control = 0x1000;
constexpr std::int64_t keyK = 40, keyI = 34;

class ShortcutsFixture : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        KeyboardShortcuts::resetForTesting();
        hooks = {};
        KeyboardShortcuts::onRecordingEnded = [this](bool resigned) { hooks.push_back(resigned ? "ended(window)" : "ended"); };
        KeyboardShortcuts::onRecordingCancelled = [this] { hooks.push_back("cancelled"); };
    }
    void TearDown() override {
        KeyboardShortcuts::resetForTesting();
        KeyboardShortcuts::onRecordingEnded = nullptr;
        KeyboardShortcuts::onRecordingCancelled = nullptr;
        SettingsTest::TearDown();
    }
    static std::optional<Shortcut> stored(const Name& name = Name::openVelmoraAnywhere()) {
        return KeyboardShortcuts::storedShortcut(name);
    }
    // Makes another window the active one, as switching applications does.
    void switchAway() {
        elsewhere.resize(100, 100);
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        drainMainQueue();
    }

    std::shared_ptr<platform::sim::SimulatedHotKeys> hotKeys = platform::sim::SimulatedHotKeys::install();
    std::shared_ptr<platform::sim::SimulatedKeyboardInputSource> layout = platform::sim::SimulatedKeyboardInputSource::install();
    std::vector<std::string> hooks;
    QWidget elsewhere;
    RecordedEvents events;
};

// ---- The recorder

class ShortcutRecorderField : public ShortcutsFixture {
protected:
    void SetUp() override {
        ShortcutsFixture::SetUp();
        window = std::make_unique<QWidget>();
        auto* c = new QVBoxLayout(window.get());
        recorder = new Recorder(Name::openVelmoraAnywhere(), std::nullopt, [this](std::optional<Shortcut> s) { changes.push_back(s); },
                                window.get());
        other = new QLineEdit(window.get());
        other->setObjectName("other");
        c->addWidget(recorder);
        c->addWidget(other);
        present(window, {300, 120});
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void record() {
        click(recorder);
        ASSERT_TRUE(recorder->isRecording());
    }

    std::unique_ptr<QWidget> window;
    Recorder* recorder = nullptr;
    QLineEdit* other = nullptr;
    std::vector<std::optional<Shortcut>> changes;
};

TEST_F(ShortcutRecorderField, KeySequencesWhileRecording) {
    const Shortcut before(keyI, cmd | shift);
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const struct {
        const char* name;
        std::vector<Key> keys;
        std::optional<Shortcut> storedAfter;
        std::vector<std::optional<Shortcut>> changes;
        std::vector<std::string> hooks;
        bool recording;
        QString text;
    } cases[] = {
        {"plain letter", {{Qt::Key_K, {}}}, Shortcut(keyK, 0), {Shortcut(keyK, 0)}, {"ended"}, false, "K"},
        {"modifiers", {{Qt::Key_K, Qt::MetaModifier | Qt::AltModifier | Qt::ControlModifier}},
         Shortcut(keyK, control | option | cmd), {Shortcut(keyK, control | option | cmd)}, {"ended"}, false, "Meta+Ctrl+Alt+K"},
        {"shift alone counts with its key", {{Qt::Key_Exclam, Qt::ShiftModifier}}, Shortcut(18, shift), {Shortcut(18, shift)}, {"ended"},
         false, "Shift+1"},
        {"modifiers alone", {{Qt::Key_Shift, Qt::ShiftModifier}, {Qt::Key_Control, Qt::ControlModifier}}, before, {}, {}, true,
         "Record Shortcut"},
        {"escape", {{Qt::Key_Escape, {}}}, before, {}, {"ended", "cancelled"}, false, "Ctrl+Shift+I"},
        {"tab", {{Qt::Key_Tab, {}}}, before, {}, {"ended"}, false, "Ctrl+Shift+I"},
        {"delete", {{Qt::Key_Backspace, {}}}, std::nullopt, {std::nullopt}, {}, true, ""},
        {"forward delete", {{Qt::Key_Delete, {}}}, std::nullopt, {std::nullopt}, {}, true, ""},
        {"a key without a code", {{Qt::Key_Launch0, {}}}, before, {}, {}, true, "Record Shortcut"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardShortcuts::assignShortcut(before, Name::openVelmoraAnywhere());
        EXPECT_EQ(recorder->text(), "Ctrl+Shift+I");
        record();
        changes.clear();
        hooks.clear();
        EXPECT_EQ(recorder->text(), "Record Shortcut");
        for (const auto& k : c.keys) QTest::keyClick(recorder, k.key, k.modifiers);
        drainMainQueue();
        EXPECT_EQ(stored(), c.storedAfter);
        EXPECT_EQ(changes, c.changes);
        EXPECT_EQ(hooks, c.hooks);
        EXPECT_EQ(recorder->isRecording(), c.recording);
        EXPECT_EQ(recorder->text(), c.text);
        if (std::string(c.name) == "tab") {
            EXPECT_TRUE(other->hasFocus());
        }
        other->setFocus();
        drainMainQueue();
    }
}

TEST_F(ShortcutRecorderField, ClicksOutsideAndSwitchingAwayEndRecordingShowingTheStoredShortcut) {
    KeyboardShortcuts::assignShortcut(Shortcut(keyI, cmd), Name::openVelmoraAnywhere());
    record();
    snapshot(*window, "shortcut-recorder-recording");
    // A click just outside the field, on something that takes no focus.
    clickAt(*window, QPoint(window->width() / 2, window->height() - 3));
    drainMainQueue();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(recorder->text(), "Ctrl+I");
    EXPECT_EQ(hooks, std::vector<std::string>{"ended"});

    hooks.clear();
    record();
    switchAway();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(recorder->text(), "Ctrl+I");
    EXPECT_EQ(hooks, std::vector<std::string>{"ended(window)"});
    EXPECT_EQ(stored(), Shortcut(keyI, cmd));
    // Coming back does not start recording again.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    drainMainQueue();
    EXPECT_FALSE(recorder->isRecording());
}

TEST_F(ShortcutRecorderField, RecordingDrawsNoCaret) {
    // A caret that does not blink shows in every picture of a focused field,
    // so moving it changes the picture exactly when one is drawn.
    struct SteadyCaret {
        int flashTime = QApplication::cursorFlashTime();
        SteadyCaret() { QApplication::setCursorFlashTime(0); }
        ~SteadyCaret() { QApplication::setCursorFlashTime(flashTime); }
    } steady;
    const auto caretMoves = [](QLineEdit& field) {
        field.setCursorPosition(int(field.text().size()));
        const QImage atEnd = field.grab().toImage();
        field.setCursorPosition(0);
        const QImage atStart = field.grab().toImage();
        return atEnd != atStart;
    };
    // The check sees a caret: a plain field with the same text draws one.
    other->setText("Record Shortcut");
    click(other);
    ASSERT_TRUE(other->hasFocus());
    EXPECT_TRUE(caretMoves(*other));

    record();
    EXPECT_EQ(recorder->text(), "Record Shortcut");
    EXPECT_FALSE(caretMoves(*recorder));
    snapshot(*window, "shortcut-recorder-recording-no-caret");

    // Once recording ended, the field's clear button clears the shortcut again.
    QTest::keyClick(recorder, Qt::Key_K);
    drainMainQueue();
    ASSERT_FALSE(recorder->isRecording());
    ASSERT_EQ(stored(), Shortcut(keyK, 0));
    auto* clearButton = recorder->findChild<QToolButton*>();
    ASSERT_NE(clearButton, nullptr);
    ASSERT_TRUE(drainMainQueue([&] { return clearButton->isVisible(); }));
    click(clearButton);
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(changes.back(), std::nullopt);
}

TEST_F(ShortcutRecorderField, WhileRecordingHotKeysRunNothingAndChangesElsewhereShowAtOnce) {
    int fired = 0;
    KeyboardShortcuts::addKeyDownHandler(Name::openVelmoraAnywhere(), [&] { ++fired; });
    KeyboardShortcuts::assignShortcut(Shortcut(keyI, cmd), Name::openVelmoraAnywhere());
    Recorder sibling(Name::openVelmoraTLDR());
    EXPECT_EQ(sibling.text(), "");
    EXPECT_EQ(sibling.placeholderText(), "Record Shortcut");
    record();
    hotKeys->press(keyI, cmd);
    hotKeys->press(keyI, cmd, false);
    drainMainQueue();
    EXPECT_EQ(fired, 0);
    other->setFocus();
    drainMainQueue();
    hotKeys->press(keyI, cmd);
    hotKeys->press(keyI, cmd, false);
    drainMainQueue();
    EXPECT_EQ(fired, 1);

    // Another caller changes the name's shortcut: this recorder follows, the other name's does not.
    KeyboardShortcuts::assignShortcut(Shortcut(keyK, option), Name::openVelmoraAnywhere());
    EXPECT_EQ(recorder->text(), "Alt+K");
    EXPECT_EQ(sibling.text(), "");
}

TEST_F(ShortcutsFixture, ALabelledRecorderStandsAfterItsLabelOnOneBaseline) {
    auto window = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(window.get());
    std::vector<std::optional<Shortcut>> changed;
    const auto onChange = [&](std::optional<Shortcut> s) { changed.push_back(s); };
    auto* titled = Recorder::labeled("Open Velmora", Name::openVelmoraAnywhere(), onChange);
    auto* big = new QLabel("Summarize");
    big->setFont(style::font("MatterSQTrial-Medium", 24));
    auto* custom = Recorder::labeled(Name::openVelmoraTLDR(), onChange, big);
    column->addWidget(titled);
    column->addWidget(custom);
    column->addStretch();
    present(window, {360, 160});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Where a line of text sits in a widget that centres it.
    const auto baseline = [](QWidget* w) {
        const QFontMetrics m(w->font());
        return w->y() + (w->height() - m.height()) / 2 + m.ascent();
    };
    struct Case {
        QWidget* row;
        const char* title;
        const Name& name;
    };
    const Case cases[] = {{titled, "Open Velmora", Name::openVelmoraAnywhere()}, {custom, "Summarize", Name::openVelmoraTLDR()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto* label = c.row->findChild<QLabel*>();
        auto* recorder = c.row->findChild<Recorder*>();
        ASSERT_TRUE(label && recorder);
        EXPECT_EQ(label->text(), c.title);
        EXPECT_EQ(label->buddy(), recorder);
        EXPECT_EQ(label->x(), 0);
        EXPECT_LT(label->geometry().right(), recorder->x());
        EXPECT_GE(recorder->width(), Recorder::minimumWidth);
        EXPECT_NEAR(baseline(label), baseline(recorder), 1);
        // It records for its own name.
        changed.clear();
        click(recorder);
        QTest::keyClick(recorder, Qt::Key_K, Qt::ControlModifier);
        drainMainQueue();
        EXPECT_EQ(stored(c.name), Shortcut(keyK, cmd));
        EXPECT_EQ(changed, (std::vector<std::optional<Shortcut>>{Shortcut(keyK, cmd)}));
        EXPECT_EQ(recorder->text(), "Ctrl+K");
    }
    snapshot(*window, "shortcut-recorder-labelled");
}

// ---- The page

class ShortcutsPage : public ShortcutsFixture {
protected:
    SettingsShortcutsView* page() {
        view = std::make_unique<SettingsShortcutsView>();
        present(view, {700, 760});
        view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        return view.get();
    }
    SettingsShortcutsView::Row* row(KeyboardShortcutType t) { return view->row(t); }
    std::vector<std::string> sources() const {
        std::vector<std::string> out;
        for (const auto& e : events.of(Command::settings_shortcut_changed)) out.push_back(e.second.at("source"));
        return out;
    }
    void openRow(KeyboardShortcutType t) {
        click(row(t)->chip()->findChild<QWidget*>("chipButton"));
        ASSERT_TRUE(row(t)->recorder());
        ASSERT_TRUE(row(t)->recorder()->hasFocus());
    }

    std::unique_ptr<SettingsShortcutsView> view;
};

TEST_F(ShortcutsPage, TheRowsFollowTheInspectorFeatureAndEmptyOnesReadNA) {
    for (bool inspector : {false, true}) {
        SCOPED_TRACE(inspector);
        signInAs(inspector ? LocalStack::testEmail : "ada@example.org");
        ASSERT_EQ(Gatekeeper::isEnabled(Gatekeeper::Feature::dor_inspector), inspector);
        page();
        std::vector<QString> labels;
        for (auto* r : view->rows()) labels.push_back(r->labelView()->text());
        std::vector<QString> expected = {"Open Velmora Dot", "Open Velmora Summarize", "Start Transcription"};
        if (inspector) expected.insert(expected.begin() + 2, "Open DOR Inspector");
        EXPECT_EQ(labels, expected);
        for (auto* r : view->rows()) {
            EXPECT_EQ(r->chipLabel()->text(), "N/A");
            EXPECT_EQ(r->closeButton(), nullptr);
        }
        EXPECT_EQ(child<QLabel>(*view, "title")->font().pixelSize(), 24);
        // The main window's keys, as this desktop writes them, whole in their frames.
        std::vector<QString> inApp;
        for (auto* frame : view->findChildren<QWidget*>("inAppShortcut")) {
            auto* keys = frame->findChild<QLabel*>();
            ASSERT_NE(keys, nullptr);
            inApp.push_back(keys->text());
            EXPECT_GE(keys->contentsRect().width(), keys->fontMetrics().horizontalAdvance(keys->text()));
        }
        EXPECT_EQ(inApp, (std::vector<QString>{"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4"}));
        snapshot(*view, inspector ? "settings-shortcuts-with-inspector" : "settings-shortcuts-empty");
    }
}

TEST_F(ShortcutsPage, RecordingARowStoresItRecordsTheChangeAndShowsTheChip) {
    page();
    openRow(KeyboardShortcutType::openVelmoraTLDR);
    EXPECT_EQ(view->selectedType(), KeyboardShortcutType::openVelmoraTLDR);
    EXPECT_TRUE(row(KeyboardShortcutType::openVelmoraTLDR)->recorder()->isRecording());
    EXPECT_LE(row(KeyboardShortcutType::openVelmoraTLDR)->recorder()->width(), 150);
    EXPECT_EQ(row(KeyboardShortcutType::openVelmoraTLDR)->recorder()->height(), 24);
    snapshot(*view, "settings-shortcuts-recording");

    // Another row's chip closes the first recorder and opens its own.
    openRow(KeyboardShortcutType::startTranscription);
    EXPECT_EQ(row(KeyboardShortcutType::openVelmoraTLDR)->recorder(), nullptr);
    EXPECT_TRUE(row(KeyboardShortcutType::openVelmoraTLDR)->chip());

    QTest::keyClick(row(KeyboardShortcutType::startTranscription)->recorder(), Qt::Key_K,
                    Qt::MetaModifier | Qt::AltModifier | Qt::ControlModifier);
    drainMainQueue();
    EXPECT_EQ(stored(Name::startTranscription()), Shortcut(keyK, control | option | cmd));
    EXPECT_EQ(sources(), std::vector<std::string>{"start_transcription"});
    EXPECT_FALSE(view->selectedType());
    EXPECT_EQ(row(KeyboardShortcutType::startTranscription)->chipLabel()->text(), "Meta+Ctrl+Alt+K");
    EXPECT_TRUE(row(KeyboardShortcutType::startTranscription)->closeButton());
    snapshot(*view, "settings-shortcuts-full");

    // Emptying the open field removes the shortcut, records the change and closes it.
    openRow(KeyboardShortcutType::startTranscription);
    QTest::keyClick(row(KeyboardShortcutType::startTranscription)->recorder(), Qt::Key_Backspace);
    drainMainQueue();
    EXPECT_FALSE(stored(Name::startTranscription()));
    EXPECT_EQ(sources(), (std::vector<std::string>{"start_transcription", "start_transcription"}));
    EXPECT_FALSE(view->selectedType());
    EXPECT_EQ(row(KeyboardShortcutType::startTranscription)->chipLabel()->text(), "N/A");
}

TEST_F(ShortcutsPage, TheCloseIconClearsThroughTheRegistryWithoutAnEvent) {
    int fired = 0;
    KeyboardShortcuts::addKeyDownHandler(Name::openVelmoraAnywhere(), [&] { ++fired; });
    KeyboardShortcuts::assignShortcut(Shortcut(keyI, cmd), Name::openVelmoraAnywhere());
    ASSERT_EQ(hotKeys->registered().count({std::uint16_t(keyI), std::uint32_t(cmd)}), 1u);
    std::vector<std::string> announced;
    auto sub = KeyboardShortcuts::shortcutByNameDidChange().sink([&](const Name& n) { announced.push_back(n.rawValue); });
    page();
    auto* r = row(KeyboardShortcutType::openVelmoraAnywhere);
    EXPECT_EQ(r->chipLabel()->text(), "Ctrl+I");
    hover(r->closeButton());
    EXPECT_EQ(static_cast<ImageView*>(r->closeButton()->content())->templateTint(), QColor(Qt::white));
    click(r->closeButton());
    EXPECT_FALSE(stored());
    EXPECT_EQ(announced, std::vector<std::string>{"openVelmoraAnywhere"});
    EXPECT_TRUE(sources().empty());
    EXPECT_EQ(r->chipLabel()->text(), "N/A");
    EXPECT_EQ(r->closeButton(), nullptr);
    EXPECT_EQ(hotKeys->registered().count({std::uint16_t(keyI), std::uint32_t(cmd)}), 0u);
    EXPECT_FALSE(hotKeys->press(keyI, cmd));
    EXPECT_EQ(fired, 0);
}

TEST_F(ShortcutsPage, EscapeABackgroundClickOrSwitchingAwayCloseTheRecorder) {
    KeyboardShortcuts::assignShortcut(Shortcut(keyI, cmd), Name::openVelmoraAnywhere());
    page();
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"escape", [&] { QTest::keyClick(row(KeyboardShortcutType::openVelmoraAnywhere)->recorder(), Qt::Key_Escape); }},
        {"card background", [&] { click(child(*view, "insideCard"), QPoint(view->width() / 3, 8)); }},
        {"recorder box", [&] { click(row(KeyboardShortcutType::openVelmoraAnywhere)->recorderBox(), QPoint(4, 4)); }},
        {"switch away", [&] { switchAway(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        openRow(KeyboardShortcutType::openVelmoraAnywhere);
        c.act();
        drainMainQueue();
        EXPECT_FALSE(view->selectedType());
        EXPECT_EQ(stored(), Shortcut(keyI, cmd));
        EXPECT_EQ(row(KeyboardShortcutType::openVelmoraAnywhere)->chipLabel()->text(), "Ctrl+I");
        EXPECT_TRUE(sources().empty());
    }
    // With nothing open a background click does nothing.
    click(child(*view, "insideCard"), QPoint(view->width() / 3, 8));
    EXPECT_FALSE(view->selectedType());
}

TEST_F(ShortcutsPage, ThePageHooksEndWithThePage) {
    page();
    EXPECT_TRUE(KeyboardShortcuts::onRecordingEnded);
    EXPECT_TRUE(KeyboardShortcuts::onRecordingCancelled);
    // A newer page owns them; the older one going leaves them.
    auto newer = std::make_unique<SettingsShortcutsView>();
    present(newer);
    view.reset();
    EXPECT_TRUE(KeyboardShortcuts::onRecordingEnded);
    newer.reset();
    EXPECT_FALSE(KeyboardShortcuts::onRecordingEnded);
    EXPECT_FALSE(KeyboardShortcuts::onRecordingCancelled);
}

} // namespace

}  // namespace shortcuts_page_test
