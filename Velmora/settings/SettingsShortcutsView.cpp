#include "Velmora/settings/SettingsShortcutsView.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QShowEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Velmora/settings/SettingsParts.h"
#include "Velmora/settings/ShortcutRecorder.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/accounts/Gatekeeper.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

namespace settings_shortcuts_view {
namespace {

using telemetry::Command;
using telemetry::MDKeys;
using telemetry::MDValues;

using settings::bodySize;
constexpr int kBodySize = bodySize;
constexpr int kHeadingGap = 32;
constexpr int kRowGap = 20;
constexpr int kCardPadding = 24;
constexpr double kCardRadius = settings::cardRadius;
constexpr int kCardGap = 16;
constexpr double kChipRadius = 8;
constexpr int kChipPadding = 16;
constexpr int kCloseSize = 14;
constexpr int kCloseLeading = 4;
constexpr int kEditSize = 24;
constexpr int kEditLeading = 12;
constexpr int kBoxPadding = 12; // 12.5 in points, rounded to whole pixels
constexpr int kRecorderMaxWidth = 150;
constexpr int kRecorderHeight = 24;
constexpr int kInAppShortcutWidth = 30;

const char* rowLabel(KeyboardShortcutType type) {
    switch (type) {
    case KeyboardShortcutType::openVelmoraAnywhere: return "Open Velmora Dot";
    case KeyboardShortcutType::openVelmoraTLDR: return "Open Velmora Summarize";
    case KeyboardShortcutType::openDORInspector: return "Open DOR Inspector";
    case KeyboardShortcutType::startTranscription: return "Start Transcription";
    }
    return "";
}

MDValues eventSource(KeyboardShortcutType type) {
    switch (type) {
    case KeyboardShortcutType::openVelmoraAnywhere: return MDValues::open_velmora_everywhere;
    case KeyboardShortcutType::openVelmoraTLDR: return MDValues::open_velmora_TLDR;
    case KeyboardShortcutType::openDORInspector: return MDValues::open_DOR_inspector;
    case KeyboardShortcutType::startTranscription: return MDValues::start_transcription;
    }
    return MDValues::open_velmora_everywhere;
}

QString objectNameOf(KeyboardShortcutType type) {
    const auto raw = rawValue(type);
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

// The page that last installed the recorder hooks.
SettingsShortcutsView* hookOwner = nullptr;

QWidget* inAppLine(const QString& label, const QString& shortcut, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(settings::text(label, "MatterSQTrial-Regular", kBodySize, "dark-body", line), 0, Qt::AlignVCenter);
    row->addStretch();
    auto* frame = new settings::Card(kChipRadius, kChipPadding, "neutral-25", "cloud-burst", line);
    frame->setObjectName("inAppShortcut");
    auto* keys = settings::text(shortcut, "MatterSQTrial-Regular", kBodySize, "dark-body", frame);
    // At least as wide as the design's keys, wider for longer modifier names.
    keys->setMinimumWidth(kInAppShortcutWidth);
    keys->setAlignment(Qt::AlignCenter);
    frame->column()->addWidget(keys);
    row->addWidget(frame, 0, Qt::AlignVCenter);
    return line;
}

} // namespace
} // namespace settings_shortcuts_view

SettingsShortcutsView::Row::Row(KeyboardShortcutType type, SettingsShortcutsView& page, QWidget* parent)
    : QWidget(parent), type_(type), page_(page) {
    setObjectName(settings_shortcuts_view::objectNameOf(type));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    label_ = settings::text(settings_shortcuts_view::rowLabel(type), "MatterSQTrial-Regular", settings_shortcuts_view::kBodySize, "dark-body", this, "label");
    row->addWidget(label_, 0, Qt::AlignVCenter);
    row->addStretch();
    build();
}

QString SettingsShortcutsView::Row::chipText() const {
    const auto stored = KeyboardShortcuts::storedShortcut(shortcutName(type_));
    return stored ? KeyboardShortcuts::Recorder::shortcutText(*stored) : QStringLiteral("N/A");
}

void SettingsShortcutsView::Row::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    build();
}

void SettingsShortcutsView::Row::reload() { build(); }

void SettingsShortcutsView::Row::clearShortcut() {
    // The registry withdraws the hot key and announces the change.
    KeyboardShortcuts::assignShortcut(std::nullopt, shortcutName(type_));
    reload();
}

void SettingsShortcutsView::Row::build() {
    auto* row = static_cast<QHBoxLayout*>(layout());
    // The old right-hand side may be the one reporting: it goes later.
    for (QWidget* old : {chip_, box_}) {
        if (!old) continue;
        row->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    chip_ = box_ = nullptr;
    chipLabel_ = nullptr;
    close_ = nullptr;
    recorder_ = nullptr;
    const KeyboardShortcutType type = type_;
    SettingsShortcutsView* page = &page_;

    if (!selected_) {
        auto* chip = new settings::Card(settings_shortcuts_view::kChipRadius, QMargins(0, 0, settings_shortcuts_view::kChipPadding, 0), "cloud-burst", "", this);
        chip->setObjectName("chip");
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        chip->column()->addLayout(line);
        const QString text = chipText();
        chipLabel_ = settings::text(text, "MatterSQTrial-Regular", settings_shortcuts_view::kBodySize, "", nullptr, "chipLabel");
        style::setTextColor(*chipLabel_, QColor(Qt::white));
        chipLabel_->setContentsMargins(settings_shortcuts_view::kChipPadding, settings_shortcuts_view::kChipPadding, 0, settings_shortcuts_view::kChipPadding);
        auto* open = new VmButton(chipLabel_, nullptr, [page, type] { page->onSelected(type); }, std::nullopt, std::nullopt, chip);
        open->setObjectName("chipButton");
        open->setAccessibleName(QString(settings_shortcuts_view::rowLabel(type)) + ": " + text);
        style::markKeyboardFocus(*open, settings_shortcuts_view::kChipRadius);
        line->addWidget(open, 0, Qt::AlignVCenter);
        if (text != "N/A") {
            auto* icon = new ImageView(style::image("block-v2"), ImageView::ContentMode::fit);
            icon->setFixedSize(settings_shortcuts_view::kCloseSize, settings_shortcuts_view::kCloseSize);
            icon->setTemplateTint(style::color("light-body"));
            QPointer<Row> self(this);
            close_ = new VmButton(icon, nullptr, [self] { if (self) self->clearShortcut(); }, settings_shortcuts_view::kCloseSize, settings_shortcuts_view::kCloseSize, chip);
            close_->setObjectName("closeButton");
            close_->setAccessibleName("Clear " + QString(settings_shortcuts_view::rowLabel(type)));
            close_->onHoverChanged = [icon](bool hovered) {
                icon->setTemplateTint(hovered ? QColor(Qt::white) : style::color("light-body"));
            };
            style::markKeyboardFocus(*close_);
            line->addSpacing(settings_shortcuts_view::kCloseLeading);
            line->addWidget(close_, 0, Qt::AlignVCenter);
        }
        chip_ = chip;
        row->addWidget(chip_, 0, Qt::AlignVCenter);
        chip_->show();
        return;
    }

    auto* box = new settings::Card(settings_shortcuts_view::kChipRadius, settings_shortcuts_view::kBoxPadding, "plum", "", this);
    box->setObjectName("recorderBox");
    box->setCursor(Qt::PointingHandCursor);
    box->onBackgroundClick = [page, type] { page->onSelected(type); };
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    box->column()->addLayout(line);
    auto* edit = new ImageView(style::image("edit_white"), ImageView::ContentMode::fit, box);
    edit->setFixedSize(settings_shortcuts_view::kEditSize, settings_shortcuts_view::kEditSize);
    edit->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addSpacing(settings_shortcuts_view::kEditLeading);
    line->addWidget(edit, 0, Qt::AlignVCenter);
    KeyboardShortcuts::Recorder::CustomFont font{style::font("MatterSQTrial-Regular", settings_shortcuts_view::kBodySize), QColor(Qt::white)};
    recorder_ = new KeyboardShortcuts::Recorder(shortcutName(type), font, [page, type](std::optional<KeyboardShortcuts::Shortcut>) {
        Telemetry::recordV2(telemetry::Command::settings_shortcut_changed, {{telemetry::MDKeys::source, settings_shortcuts_view::eventSource(type)}});
        page->onSelected(type);
    }, box);
    recorder_->setFixedWidth(settings_shortcuts_view::kRecorderMaxWidth);
    recorder_->setFixedHeight(settings_shortcuts_view::kRecorderHeight);
    recorder_->setCursor(Qt::PointingHandCursor);
    line->addWidget(recorder_, 0, Qt::AlignVCenter);
    box_ = box;
    row->addWidget(box_, 0, Qt::AlignVCenter);
    box_->show();
    // The user can press the new shortcut at once.
    recorder_->setFocus(Qt::MouseFocusReason);
}

SettingsShortcutsView::SettingsShortcutsView(QWidget* parent) : QWidget(parent) {
    setObjectName("shortcutsPage");
    // A click on the page's own background closes an open recorder.
    auto* content = new settings::Surface;
    content->onBackgroundClick = [this] { clearSelection(); };
    auto* column = settings::scrollingPage(*this, tr("Shortcuts"), tr("Call up Velmora any time and speed up tasks with personal shortcuts"),
                                           content);

    auto card = [&](const QString& heading, const QString& name) {
        auto* c = new settings::Card(settings_shortcuts_view::kCardRadius, settings_shortcuts_view::kCardPadding, "neutral-25", "neutral-75", content);
        c->setObjectName(name);
        c->onBackgroundClick = [this] { clearSelection(); };
        c->column()->addWidget(settings::text(heading, "MatterSQTrial-Medium", settings_shortcuts_view::kBodySize, "dark-headings", c, "heading"));
        c->column()->addSpacing(settings_shortcuts_view::kHeadingGap);
        column->addWidget(c);
        column->addSpacing(settings_shortcuts_view::kCardGap);
        return c;
    };

    auto* outside = card(tr("Outside the Velmora Desktop App"), "outsideCard");
    const bool inspector = Gatekeeper::isEnabled(Gatekeeper::Feature::dor_inspector);
    for (auto type : {KeyboardShortcutType::openVelmoraAnywhere, KeyboardShortcutType::openVelmoraTLDR,
                      KeyboardShortcutType::openDORInspector, KeyboardShortcutType::startTranscription}) {
        if (type == KeyboardShortcutType::openDORInspector && !inspector) continue;
        auto* r = new Row(type, *this, outside);
        rows_.push_back(r);
        outside->column()->addWidget(r);
        outside->column()->addSpacing(settings_shortcuts_view::kRowGap);
    }

    auto* inside = card(tr("Inside the Velmora Desktop App"), "insideCard");
    // The keys the main window listens to, written as this desktop writes them (the sidebar's hints too).
    const std::pair<const char*, Qt::Key> inApp[] = {{"Switch to Ask Velmora", Qt::Key_1}, {"Switch to Memory", Qt::Key_2},
                                                     {"Switch to Learn Velmora", Qt::Key_3}, {"Switch to Settings", Qt::Key_4}};
    for (const auto& [label, key] : inApp) {
        const QString keys = QKeySequence(Qt::CTRL | key).toString(QKeySequence::NativeText);
        inside->column()->addWidget(settings_shortcuts_view::inAppLine(QString::fromUtf8(label), keys, inside));
        inside->column()->addSpacing(settings_shortcuts_view::kRowGap);
    }
    column->addStretch();
}

SettingsShortcutsView::~SettingsShortcutsView() {
    // The hooks end with the page that installed them.
    if (settings_shortcuts_view::hookOwner == this) {
        KeyboardShortcuts::onRecordingEnded = nullptr;
        KeyboardShortcuts::onRecordingCancelled = nullptr;
        settings_shortcuts_view::hookOwner = nullptr;
    }
}

void SettingsShortcutsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    installHooks();
}

void SettingsShortcutsView::installHooks() {
    settings_shortcuts_view::hookOwner = this;
    QPointer<SettingsShortcutsView> self(this);
    KeyboardShortcuts::onRecordingEnded = [self](bool windowResigned) {
        if (self && windowResigned) self->clearSelection();
    };
    KeyboardShortcuts::onRecordingCancelled = [self] {
        if (self) self->clearSelection();
    };
}

SettingsShortcutsView::Row* SettingsShortcutsView::row(KeyboardShortcutType type) const {
    for (auto* r : rows_) {
        if (r->type() == type) return r;
    }
    return nullptr;
}

void SettingsShortcutsView::onSelected(KeyboardShortcutType type) {
    if (selectedType_ == type) {
        selectedType_.reset();
    } else {
        selectedType_ = type;
    }
    // Close first, so only one recorder is ever open.
    for (auto* r : rows_) {
        if (!selectedType_ || r->type() != *selectedType_) r->setSelected(false);
    }
    if (auto* r = selectedType_ ? row(*selectedType_) : nullptr) r->setSelected(true);
}

void SettingsShortcutsView::clearSelection() {
    if (!selectedType_) return;
    onSelected(*selectedType_);
}

} // namespace velmora::app
