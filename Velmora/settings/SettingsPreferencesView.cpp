#include "Velmora/settings/SettingsPreferencesView.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "Platform/Workspace.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/settings/SettingsParts.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Interaction.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/accounts/Gatekeeper.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/AppKitHelpers.h"
#include "VelmoraKit/ui/VmToggle.h"

namespace velmora::app {

namespace settings_preferences_view {
namespace {

using telemetry::Command;
using telemetry::MDKeys;
using telemetry::MDValues;
using Section = PreferencesViewModel::Section;

constexpr int kBodySize = settings::bodySize;
constexpr int kPathSize = 13;
constexpr int kCardSpacing = 32;
constexpr int kCardPadding = 8;
constexpr double kCardRadius = settings::cardRadius;
constexpr int kTabTop = 16;
constexpr int kTabSide = 12;
constexpr int kDescriptionSide = 16;
constexpr int kGeneralSpacing = 40;
constexpr int kSectionPadding = 16;
constexpr QSizeF kToggleSize{48, 24};
constexpr int kFolderGap = 3;
constexpr int kFolderIconGap = 11; // 10.6 points
constexpr int kFolderIconSize = 16;
constexpr int kListSpacing = 16;
constexpr int kEmptyPadding = 32;
constexpr int kTrashSize = 24;
constexpr int kHiddenTrailing = 8;

const Section kSections[] = {Section::general, Section::vmEverywhere, Section::autoTranscription};

} // namespace
} // namespace settings_preferences_view

// ---- Cells

SettingsPreferencesView::TurnedOffAppCell::TurnedOffAppCell(PreferencesViewModel::TurnedOffApp app, std::function<void()> onRemove,
                                                           QWidget* parent)
    : HoverCell(parent), app_(std::move(app)), onRemove_(std::move(onRemove)) {
    setObjectName(QString::fromStdString(app_.bundleIdentifier));
    auto* row = this->row();
    name_ = addIconAndName(app_.icon.bitmap(), QString::fromStdString(app_.name));
    hidden_ = settings::text({}, "MatterSQTrial-Regular", settings_preferences_view::kBodySize, "dark-headings", this, "hiddenLabel");
    hidden_->setContentsMargins(0, 0, settings_preferences_view::kHiddenTrailing, 0);
    // As wide as its widest text, so the countdown's second-by-second change
    // repaints the label alone instead of laying out the whole list again.
    const QFontMetrics metrics(hidden_->font());
    int width = metrics.horizontalAdvance("Hidden - Permanently");
    for (char digit = '0'; digit <= '9'; ++digit) {
        width = std::max(width, metrics.horizontalAdvance("Hidden - " + QString(2, QChar(digit)) + ":" + QString(2, QChar(digit)) + ":" +
                                                          QString(2, QChar(digit))));
    }
    hidden_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    hidden_->setFixedSize(width + settings_preferences_view::kHiddenTrailing, metrics.height());
    row->addWidget(hidden_, 0, Qt::AlignVCenter);
    auto* icon = new ImageView(style::image("trash"), ImageView::ContentMode::fit);
    icon->setTemplateTint(style::color("plum"));
    icon->setFixedSize(settings_preferences_view::kTrashSize, settings_preferences_view::kTrashSize);
    auto* trash = new VmButton(icon, nullptr, [this] {
        const std::string name = app_.name;
        auto remove = onRemove_;
        if (remove) remove();
        Telemetry::record(telemetry::Command::preference_hidden_application_deleted, {{telemetry::MDKeys::app, JSON(name)}});
    }, settings_preferences_view::kTrashSize, settings_preferences_view::kTrashSize, this);
    trash->setObjectName("trash");
    trash->setAccessibleName("Show the dot in " + QString::fromStdString(app_.name));
    style::markKeyboardFocus(*trash);
    trash_ = trash;
    row->addWidget(trash_, 0, Qt::AlignVCenter);
    hidden_->hide();
    trash_->hide();
}

QString SettingsPreferencesView::TurnedOffAppCell::countdown(const QDateTime& end, const QDateTime& now) {
    const qint64 seconds = std::llabs(now.secsTo(end));
    return QString::asprintf("%02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
}

void SettingsPreferencesView::TurnedOffAppCell::hoverChanged(bool hovered) {
    hidden_->setVisible(hovered);
    trash_->setVisible(hovered);
    if (!hovered) {
        timer_.invalidate();
        return;
    }
    // Only the hovered row counts down.
    QPointer<TurnedOffAppCell> self(this);
    timer_ = ClockTimer::scheduled(1.0, true, DispatchQueue::main(), [self] {
        if (self) self->tick();
    });
    tick();
}

void SettingsPreferencesView::TurnedOffAppCell::tick() {
    const auto end = app_.turnedOffType.endDate();
    if (!end) {
        timer_.invalidate();
    } else if (const QDateTime now = clockNow(); now > *end) {
        timer_.invalidate();
        if (onRemove_) onRemove_();
        return;
    } else {
        timeLeft_ = countdown(*end, now);
    }
    const QString text = "Hidden - " + timeLeft_;
    // Days of hours would not fit: the label grows for them.
    if (const int needed = hidden_->fontMetrics().horizontalAdvance(text) + settings_preferences_view::kHiddenTrailing; needed > hidden_->width()) {
        hidden_->setFixedWidth(needed);
    }
    hidden_->setText(text);
}

SettingsPreferencesView::AutoTranscriptAppCell::AutoTranscriptAppCell(const QString& appName, const QImage& icon, bool isSelected,
                                                                     std::function<void(bool)> onToggle, QWidget* parent)
    : HoverCell(parent), appName_(appName), toggleOn_(isSelected) {
    auto* row = this->row();
    addIconAndName(icon, appName);
    toggle_ = new VmToggle({[this] { return toggleOn_; },
                            [this, onToggle = std::move(onToggle)](bool on) {
                                if (on == toggleOn_) return;
                                toggleOn_ = on;
                                if (onToggle) onToggle(on);
                            }},
                           settings_preferences_view::kToggleSize, this);
    toggle_->setObjectName("toggle");
    toggle_->setAccessibleName(appName);
    row->addWidget(toggle_, 0, Qt::AlignVCenter);
}

// ---- The page

SettingsPreferencesView::SettingsPreferencesView(std::shared_ptr<PreferencesViewModel> model, settings_preferences_view::Section selectedSection, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), selected_(selectedSection) {
    setObjectName("preferencesPage");
    auto* column = settings::scrollingPage(*this, tr("Preferences"), tr("Set your preferences for how Velmora runs here"));
    auto* content = column->parentWidget();

    auto* card = new settings::Card(settings_preferences_view::kCardRadius, settings_preferences_view::kCardPadding, "neutral-25", "neutral-75", content);
    card->setObjectName("preferencesCard");
    card->column()->setSpacing(settings_preferences_view::kCardSpacing);
    column->addWidget(card);
    column->addStretch();

    tabRow_ = new QWidget(card);
    auto* tabs = new QHBoxLayout(tabRow_);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(style::defaultSpacing);
    card->column()->addWidget(tabRow_);

    description_ = settings::text({}, "MatterSQTrial-Regular", settings_preferences_view::kBodySize, "dark-body", card, "description");
    description_->setContentsMargins(settings_preferences_view::kDescriptionSide, 0, settings_preferences_view::kDescriptionSide, 0);
    description_->setWordWrap(true);
    card->column()->addWidget(description_);

    sections_ = new QStackedWidget(card);
    card->column()->addWidget(sections_);
    sections_->addWidget(buildGeneral());

    hiddenList_ = new QWidget;
    hiddenList_->setObjectName("hiddenApps");
    hiddenColumn_ = settings::column(hiddenList_, settings_preferences_view::kListSpacing);
    hiddenColumn_->setContentsMargins(0, 0, 0, settings_preferences_view::kSectionPadding);
    sections_->addWidget(hiddenList_);

    autoList_ = new QWidget;
    autoList_->setObjectName("autoTranscribeApps");
    sections_->addWidget(autoList_);

    subscriptions_.push_back(model_->turnedOffApps.sink([this](const std::vector<PreferencesViewModel::TurnedOffApp>& apps) {
        renderTurnedOff(apps);
    }));
    // Both deliver the current value at once.
    subscriptions_.push_back(model_->autoTranscribeApps.sink([this](const std::map<std::string, bool>& apps) {
        buildAutoTranscribe(apps);
        buildTabs();
    }));
}

void SettingsPreferencesView::buildTabs() {
    auto* row = static_cast<QHBoxLayout*>(tabRow_->layout());
    for (auto& [section, tab] : tabs_) {
        row->removeWidget(tab);
        tab->deleteLater();
    }
    tabs_.clear();
    while (row->count()) delete row->takeAt(0);
    for (settings_preferences_view::Section section : settings_preferences_view::kSections) {
        if (section == settings_preferences_view::Section::autoTranscription && model_->autoTranscribeApps.value().empty()) continue;
        auto* tab = new settings::UnderlinedTab(PreferencesViewModel::title(section), style::font("MatterSQTrial-Regular", settings_preferences_view::kBodySize),
                                                QMargins(settings_preferences_view::kTabSide, settings_preferences_view::kTabTop, settings_preferences_view::kTabSide, 0), tabRow_);
        tab->setObjectName(PreferencesViewModel::title(section));
        tab->onClick = [this, section] { select(section); };
        tabs_[section] = tab;
        row->addWidget(tab, 0, Qt::AlignVCenter);
    }
    row->addStretch();
    // Built after the sections below them, the tabs still come first to Tab.
    std::vector<QWidget*> order;
    for (settings_preferences_view::Section section : settings_preferences_view::kSections) {
        if (auto it = tabs_.find(section); it != tabs_.end()) order.push_back(it->second);
    }
    tabBefore(order, *sections_);
    if (!tabs_.count(selected_)) selected_ = settings_preferences_view::Section::general;
    renderTabs();
}

void SettingsPreferencesView::select(settings_preferences_view::Section section) {
    selected_ = section;
    renderTabs();
}

void SettingsPreferencesView::renderTabs() {
    for (auto& [section, tab] : tabs_) {
        const bool selected = section == selected_;
        tab->setColors(style::color(selected ? "dark-headings" : "dark-body"), selected ? style::color("dark-headings") : Qt::transparent);
    }
    switch (selected_) {
    case settings_preferences_view::Section::general: description_->hide(); break;
    case settings_preferences_view::Section::vmEverywhere:
        description_->setText("Velmora dot will not appear in these applications.");
        description_->show();
        break;
    case settings_preferences_view::Section::autoTranscription:
        description_->setText("Velmora will only automatically transcribe the selected applications.");
        description_->show();
        break;
    }
    sections_->setCurrentIndex(int(selected_));
}

settings::UnderlinedTab* SettingsPreferencesView::tab(settings_preferences_view::Section section) const {
    auto it = tabs_.find(section);
    return it == tabs_.end() ? nullptr : it->second;
}

VmToggle* SettingsPreferencesView::generalToggle(const std::string& source) const {
    auto it = generalToggles_.find(source);
    return it == generalToggles_.end() ? nullptr : it->second;
}

QWidget* SettingsPreferencesView::buildGeneral() {
    auto* general = new QWidget;
    general->setObjectName("general");
    auto* column = settings::column(general, settings_preferences_view::kGeneralSpacing);
    column->setContentsMargins(settings_preferences_view::kSectionPadding, 0, settings_preferences_view::kSectionPadding, settings_preferences_view::kSectionPadding);
    auto& store = model_->settings;

    struct Row {
        QString label;
        telemetry::MDValues source;
        std::function<bool()> get;
        std::function<void(bool)> set;
        bool shown;
    };
    const bool autoUpdate = Gatekeeper::isEnabled(Gatekeeper::Feature::toggle_auto_update);
    const Row rows[] = {
        {"Show Velmora App Icon in the Taskbar", telemetry::MDValues::show_in_dock, [&store] { return store.showVelmoraInDock(); },
         [&store](bool v) { store.setShowVelmoraInDock(v); }, true},
        {"Open 'Ask Velmora To' on ##", telemetry::MDValues::zidozeriv, [&store] { return store.zidozerivEnabled(); },
         [&store](bool v) { store.setZidozerivEnabled(v); }, true},
        {"Enable Highlighter", telemetry::MDValues::highlighter, [&store] { return store.highlighterEnabled(); },
         [&store](bool v) { store.setHighlighterEnabled(v); }, true},
        {"Auto-Update to Latest Version", telemetry::MDValues::auto_update, [&store] { return store.autoUpdateOn(); },
         [&store](bool v) { store.setAutoUpdateOn(v); }, autoUpdate},
        {tr("Store Recordings Locally"), telemetry::MDValues::store_locally, [&store] { return store.storeRecordingsLocally(); },
         [&store](bool v) { store.setStoreRecordingsLocally(v); }, true},
    };
    for (const auto& r : rows) {
        if (!r.shown) continue;
        const std::string source(rawValue(r.source));
        auto* line = new QWidget(general);
        line->setObjectName(QString::fromStdString(source));
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(style::defaultSpacing);
        auto* labels = new QVBoxLayout;
        labels->setContentsMargins(0, 0, 0, 0);
        labels->setSpacing(settings_preferences_view::kFolderGap);
        labels->addWidget(settings::text(r.label, "MatterSQTrial-Regular", settings_preferences_view::kBodySize, "dark-headings", line, "label"));
        h->addLayout(labels);
        h->addStretch();
        const bool storeLocally = r.source == telemetry::MDValues::store_locally;
        auto* toggle = new VmToggle({r.get, [this, get = r.get, set = r.set, source = r.source, storeLocally](bool v) {
                                         if (v == get()) return;
                                         set(v);
                                         Telemetry::recordV2(telemetry::Command::settings_preference_changed,
                                                             {{telemetry::MDKeys::source, source}, {telemetry::MDKeys::value, v ? telemetry::MDValues::on : telemetry::MDValues::off}});
                                         if (storeLocally) folderRow_->setVisible(v);
                                     }},
                                    settings_preferences_view::kToggleSize, line);
        toggle->setObjectName("toggle");
        toggle->setAccessibleName(r.label);
        generalToggles_[source] = toggle;
        h->addWidget(toggle, 0, Qt::AlignVCenter);
        if (storeLocally) {
            folderRow_ = new QWidget(line);
            auto* f = new QHBoxLayout(folderRow_);
            f->setContentsMargins(0, 0, 0, 0);
            f->setSpacing(settings_preferences_view::kFolderIconGap);
            auto* folder = new ImageView(style::image("folder"), ImageView::ContentMode::fit, folderRow_);
            folder->setFixedSize(settings_preferences_view::kFolderIconSize, settings_preferences_view::kFolderIconSize);
            folder->setTemplateTint(style::color("links"));
            f->addWidget(folder, 0, Qt::AlignVCenter);
            const QString path = QString::fromStdString(store.recordingsDirectory().string());
            folderPath_ = settings::text(path, "MatterSQTrial-Regular", settings_preferences_view::kPathSize, "dark-body", nullptr, "folderPath");
            auto* open = new VmButton(folderPath_, nullptr, [&store] {
                const QString url = QUrl::fromLocalFile(QString::fromStdString(store.recordingsDirectory().string())).toString();
                platform::Workspace::shared()->openURLWithDefaultApplication(url.toStdString());
            }, std::nullopt, std::nullopt, folderRow_);
            open->setObjectName("openFolder");
            open->setAccessibleName(path);
            open->onHoverChanged = [label = folderPath_](bool hovered) { style::setTextColor(*label, hovered ? "links" : "dark-body"); };
            f->addWidget(open, 0, Qt::AlignVCenter);
            f->addStretch();
            labels->addWidget(folderRow_);
            folderRow_->setVisible(store.storeRecordingsLocally());
        }
        column->addWidget(line);
    }
    return general;
}

void SettingsPreferencesView::renderTurnedOff(const std::vector<PreferencesViewModel::TurnedOffApp>& apps) {
    for (auto* cell : hiddenCells_) cell->deleteLater();
    hiddenCells_.clear();
    while (auto* item = hiddenColumn_->takeAt(0)) {
        if (auto* w = item->widget(); w && w->objectName() == "emptyHiddenApps") w->deleteLater();
        delete item;
    }
    if (apps.empty()) {
        auto* empty = settings::text(tr("You do not have any hidden apps."), "MatterSQTrial-Regular", settings_preferences_view::kBodySize, "dark-body", hiddenList_,
                                     "emptyHiddenApps");
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(0, settings_preferences_view::kEmptyPadding, 0, settings_preferences_view::kEmptyPadding + 4);
        hiddenColumn_->addWidget(empty);
        empty->show();
        hiddenColumn_->addStretch();
        return;
    }
    std::weak_ptr<PreferencesViewModel> weak = model_;
    for (const auto& app : apps) {
        auto* cell = new TurnedOffAppCell(app, [weak, app] {
            if (auto model = weak.lock()) model->turnOn(app);
        }, hiddenList_);
        hiddenCells_.push_back(cell);
        hiddenColumn_->addWidget(cell);
        cell->show();
    }
    hiddenColumn_->addStretch();
}

void SettingsPreferencesView::buildAutoTranscribe(const std::map<std::string, bool>& apps) {
    for (auto* cell : autoCells_) cell->deleteLater();
    autoCells_.clear();
    delete autoList_->layout();
    auto* column = settings::column(autoList_, settings_preferences_view::kListSpacing);
    std::weak_ptr<PreferencesViewModel> weak = model_;
    for (const auto& [bundleIdentifier, on] : apps) {
        // Only installed applications with a name and an icon get a row.
        auto bundle = Bundle::init(bundleIdentifier);
        auto name = bundle ? bundle->name() : std::nullopt;
        auto icon = NSImage::getIconFor(bundleIdentifier);
        if (!name || !icon) continue;
        auto* cell = new AutoTranscriptAppCell(QString::fromStdString(*name), icon->bitmap(), on, [weak, id = bundleIdentifier](bool v) {
            if (auto model = weak.lock()) model->setAutoTranscribe(id, v);
        }, autoList_);
        cell->setObjectName(QString::fromStdString(bundleIdentifier));
        autoCells_.push_back(cell);
        column->addWidget(cell);
    }
    column->addStretch();
}

std::vector<SettingsPreferencesView::TurnedOffAppCell*> SettingsPreferencesView::turnedOffCells() const { return hiddenCells_; }
std::vector<SettingsPreferencesView::AutoTranscriptAppCell*> SettingsPreferencesView::autoTranscribeCells() const { return autoCells_; }

} // namespace velmora::app
