#include "Velmora/meetings/speakers/UnconfirmedSpeakers.h"

#include <algorithm>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "Velmora/meetings/ConfirmedSpeakersStack.h"
#include "Velmora/meetings/MeetingViewModel.h"
#include "Velmora/meetings/speakers/SpeakerAvatar.h"
#include "Velmora/meetings/speakers/SpeakerRemoteSearchView.h"
#include "Velmora/ui/controls/AvatarPlaceholder.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/helpers/KeyPress.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"
#include "Velmora/ui/helpers/WidgetText.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

namespace unconfirmed_speakers {
namespace {

using namespace widgettext;
using Type = MeetingSpeaker::SpeakerType;

constexpr double kChipRadius = 8;
constexpr double kVeilOpacity = 0.5;
constexpr double kBadgeVeilOpacity = 0.3;
constexpr double kBadgeIcon = 12;
constexpr double kHoveredBadgeScale = 1.2;
constexpr double kBadgeShadowOpacity = 0.15;
constexpr int kGridSpacing = 8;
constexpr int kGridRowSpacing = 16;
constexpr int kStackSpacing = 8;
constexpr int kSubtitleBottom = 16;
constexpr int kCardWidth = 355;
constexpr double kCardRadius = 10;
constexpr int kCardVertical = 20;
constexpr int kCardHorizontal = 16;
constexpr int kCardSpacing = 16;
constexpr double kSmallAvatar = 24;
constexpr double kSmallAvatarRadius = 4;
constexpr double kCardClose = 16;
constexpr double kPanelClose = 24;
constexpr int kCloseInset = 8;

VmButton* makeCloseButton(double side, std::function<void()> action) {
    auto* button = new VmButton(tintedImage("close", side, "dark-headings"), nullptr, std::move(action));
    button->setObjectName("close");
    button->setAccessibleName(QStringLiteral("Close"));
    return button;
}

// Places `child` at the top-trailing corner of `host`, inset, above the rest.
class CornerPlacer : public QObject {
public:
    CornerPlacer(QWidget& host, QWidget& child, int inset) : QObject(&host), host_(host), child_(child), inset_(inset) {
        host.installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) place();
        return false;
    }

private:
    void place() {
        child_.adjustSize();
        child_.move(host_.width() - inset_ - child_.width(), inset_);
        child_.raise();
    }
    QWidget& host_;
    QWidget& child_;
    int inset_;
};

// A button whose word turns "dark-headings" while hovered, "links" otherwise.
VmButton* wordButton(const char* key, const char* objectName, std::function<void()> action) {
    auto* label = text(localized(key), "MatterSQTrial-Regular", 13, "links");
    auto* button = new VmButton(label, nullptr, std::move(action));
    button->setObjectName(objectName);
    button->setAccessibleName(label->text());
    button->onHoverChanged = [label](bool hovered) { recolor(*label, hovered ? "dark-headings" : "links"); };
    return button;
}

// A speaker that cannot be named stays veiled and offers no badge to click.
bool isVeiled(const MeetingSpeaker& speaker, bool hovered) { return speaker.type == Type::unconfirmed || !hovered || !speaker.canBeNamed(); }
bool showsBadge(const MeetingSpeaker& speaker, bool hovered) {
    return speaker.canBeNamed() && (speaker.type == Type::unconfirmed || hovered);
}
const char* badgeIconOf(const MeetingSpeaker& speaker) { return speaker.type == Type::unconfirmed ? "suggested" : "edit"; }
double badgeScaleOf(const MeetingSpeaker& speaker) { return speaker.type == Type::unconfirmed ? 1.0 : kHoveredBadgeScale; }

// The veil and the badge over an avatar whose top-left corner is `origin`.
void paintOverlay(QPainter& p, QPointF origin, const MeetingSpeaker& speaker, bool hovered) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(origin);
    const double side = UnconfirmedSpeaker::avatarSize;
    QColor veil = style::color("placeholder");
    if (isVeiled(speaker, hovered)) {
        veil.setAlphaF(kVeilOpacity);
        p.fillPath(painting::roundedRect(QRectF(0, 0, side, side), kChipRadius), veil);
    }
    if (showsBadge(speaker, hovered)) {
        const double scale = badgeScaleOf(speaker);
        const double circle = speakerBadgeSize * scale;
        const QPointF centre(side / 2, side + speakerBadgeSize / 2.0);
        const QRectF bubble(centre - QPointF(circle / 2, circle / 2), QSizeF(circle, circle));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0, 0, 0, kBadgeShadowOpacity));
        p.drawEllipse(bubble.translated(0, 1.75));
        p.setBrush(Qt::white);
        p.drawEllipse(bubble);
        const double icon = kBadgeIcon * scale;
        const QRectF iconRect(centre - QPointF(icon / 2, icon / 2), QSizeF(icon, icon));
        const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        p.drawPixmap(iconRect, style::icon(badgeIconOf(speaker), {icon, icon}, style::color("woodsmoke"), ratio), QRectF());
        if (speaker.type != Type::unconfirmed) {
            veil.setAlphaF(kBadgeVeilOpacity);
            p.fillPath(painting::roundedRect(bubble, kChipRadius), veil);
        }
    }
    p.restore();
}

// The veil and the badge over a chip's avatar.
class ChipOverlay : public QWidget {
public:
    explicit ChipOverlay(UnconfirmedSpeaker& chip) : QWidget(&chip), chip_(chip) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintOverlay(p, QPointF(0, 0), chip_.speaker(), chip_.hovered());
    }

private:
    UnconfirmedSpeaker& chip_;
};

} // namespace
} // namespace unconfirmed_speakers

QString speakerFallbackName(const MeetingSpeaker& speaker) {
    return QStringLiteral("Speaker ") + QString::fromStdString(speaker.letter());
}

QString cannotBeNamedText() {
    return LocalizedStrings::lookup("Localizable", "speaker_cannot_be_named", {},
                                    "This speaker can't be named: the transcript gives it no speaker letter.");
}

// ---- AssignSpeakerNameActionDialog ----

AssignSpeakerNameActionDialog::AssignSpeakerNameActionDialog(MeetingSpeaker speaker, std::shared_ptr<MeetingViewModel> viewModel,
                                                             std::function<void()> dismissAction, QString headerTitle,
                                                             QWidget* parent)
    : QWidget(parent), speaker_(std::move(speaker)), viewModel_(std::move(viewModel)), dismissAction_(std::move(dismissAction)) {
    setObjectName("assignSpeakerName");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    search_ = new SpeakerRemoteSearchView(viewModel_, speaker_, std::move(headerTitle),
                                          [this](const std::string& text) { submitted(text); }, dismissAction_);
    layout->addWidget(search_);
    close_ = unconfirmed_speakers::makeCloseButton(unconfirmed_speakers::kPanelClose, [this] {
        if (dismissAction_) dismissAction_();
    });
    close_->setParent(this);
    new unconfirmed_speakers::CornerPlacer(*this, *close_, unconfirmed_speakers::kCloseInset);
}

void AssignSpeakerNameActionDialog::submitted(const std::string& text) {
    if (text.empty()) return;
    const auto dismiss = dismissAction_;
    viewModel_->assignSpeakerName(speaker_, text, true);
    if (dismiss) dismiss();
}

// ---- UnconfirmedSpeakerActionDialog ----

UnconfirmedSpeakerActionDialog::UnconfirmedSpeakerActionDialog(MeetingSpeaker speaker, std::shared_ptr<MeetingViewModel> viewModel,
                                                               std::function<void(std::optional<SpeakerDialogType>)> setDialogType,
                                                               QWidget* parent)
    : QWidget(parent) {
    setObjectName("unconfirmedSpeakerAction");
    setFixedWidth(unconfirmed_speakers::kCardWidth);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(unconfirmed_speakers::kCardHorizontal, unconfirmed_speakers::kCardVertical, unconfirmed_speakers::kCardHorizontal, unconfirmed_speakers::kCardVertical);
    column->setSpacing(unconfirmed_speakers::kCardSpacing);
    const QString letter = QString::fromStdString(speaker.letter());
    title_ = widgettext::text(LocalizedStrings::lookup("Localizable", "Speaker ‘%@’ recognized", {letter}, "Speaker ‘%@’ recognized"),
                  "MatterSQTrial-Regular", 18, "dark-headings", 0, "title");
    column->addWidget(title_);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new SpeakerAvatar(speaker, style::font("MatterSQTrial-Regular", 12), true, unconfirmed_speakers::kSmallAvatar, unconfirmed_speakers::kSmallAvatarRadius), 0,
                   Qt::AlignVCenter);
    const QString name = speaker.systemProvidedLabel ? QString::fromStdString(*speaker.systemProvidedLabel) : speakerFallbackName(speaker);
    suggested_ = widgettext::text(name, "MatterSQTrial-Regular", 15, "dark-body", 0, "suggestedName");
    row->addWidget(suggested_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    confirm_ = unconfirmed_speakers::wordButton("Confirm", "confirm", [speaker, viewModel, setDialogType] {
        // Without a suggestion there is no name to confirm.
        if (!speaker.systemProvidedLabel) return;
        viewModel->assignSpeakerName(speaker, *speaker.systemProvidedLabel, false);
        setDialogType(std::nullopt);
    });
    confirm_->setEnabled(speaker.systemProvidedLabel.has_value());
    row->addWidget(confirm_, 0, Qt::AlignVCenter);
    auto* divider = new QWidget;
    divider->setFixedSize(1, 10);
    divider->setAutoFillBackground(true);
    style::setBackgroundColor(*divider, style::color("links"));
    row->addWidget(divider, 0, Qt::AlignVCenter);
    replace_ = unconfirmed_speakers::wordButton("Replace", "replace", [setDialogType] { setDialogType(SpeakerDialogType::replaceSuggestion); });
    row->addWidget(replace_, 0, Qt::AlignVCenter);
    column->addLayout(row);

    close_ = unconfirmed_speakers::makeCloseButton(unconfirmed_speakers::kCardClose, [setDialogType] { setDialogType(std::nullopt); });
    close_->setParent(this);
    new unconfirmed_speakers::CornerPlacer(*this, *close_, unconfirmed_speakers::kCloseInset);
}

void UnconfirmedSpeakerActionDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = painting::roundedRect(QRectF(rect()), unconfirmed_speakers::kCardRadius);
    p.fillPath(shape, Qt::white);
    p.strokePath(painting::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), unconfirmed_speakers::kCardRadius), QPen(style::color("neutral-75"), 1));
}

// ---- SpeakerSheet ----

SpeakerSheet::SpeakerSheet(std::function<void()> clear, QWidget& page) : SheetWindow(&page), clear_(std::move(clear)) {
    setObjectName("speakerSheet");
    // Escape, whichever view has the keys.
    new HandleKeyPress(Qt::Key_Escape, Qt::NoModifier, [this] { reject(); }, this);
}

void SpeakerSheet::reject() {
    // The sheet goes only when its chip lets it.
    if (clear_) clear_();
}

// ---- UnconfirmedSpeakerSheet ----

UnconfirmedSpeakerSheet::UnconfirmedSpeakerSheet(std::shared_ptr<MeetingViewModel> viewModel, MeetingSpeaker speaker, QWidget& host)
    : QObject(&host), viewModel_(std::move(viewModel)), speaker_(std::move(speaker)), host_(host) {}

UnconfirmedSpeakerSheet::~UnconfirmedSpeakerSheet() {
    if (sheet_) {
        sheet_->hide();
        sheet_->deleteLater();
    }
}

void UnconfirmedSpeakerSheet::clicked() {
    // Naming it would change nothing: no sheet is offered.
    if (!speaker_.canBeNamed()) return;
    setDialogType(speaker_.type == unconfirmed_speakers::Type::unconfirmed ? SpeakerDialogType::aiSuggestion : SpeakerDialogType::needUserConfirmation);
}

void UnconfirmedSpeakerSheet::setDialogType(std::optional<SpeakerDialogType> type) {
    dialogType_ = type;
    render();
}

void UnconfirmedSpeakerSheet::render() {
    if (!dialogType_) {
        if (sheet_) {
            SpeakerSheet* sheet = sheet_;
            sheet_ = nullptr;
            sheet->hide();
            sheet->deleteLater();
        }
        return;
    }
    QPointer<UnconfirmedSpeakerSheet> self(this);
    auto clear = [self] {
        if (self) self->setDialogType(std::nullopt);
    };
    if (!sheet_) sheet_ = new SpeakerSheet(clear, host_);
    QWidget* content = nullptr;
    switch (*dialogType_) {
    case SpeakerDialogType::needUserConfirmation:
    case SpeakerDialogType::replaceSuggestion:
        content = new AssignSpeakerNameActionDialog(speaker_, viewModel_, clear, UnconfirmedSpeaker::headerTitle(speaker_, *dialogType_));
        break;
    case SpeakerDialogType::aiSuggestion:
        content = new UnconfirmedSpeakerActionDialog(speaker_, viewModel_, [self](std::optional<SpeakerDialogType> type) {
            if (self) self->setDialogType(type);
        });
        break;
    }
    sheet_->setContent(content);
    if (!sheet_->isVisible()) sheet_->open();
}

// ---- UnconfirmedSpeaker ----

UnconfirmedSpeaker::UnconfirmedSpeaker(std::shared_ptr<MeetingViewModel> viewModel, MeetingSpeaker speaker, bool shouldShowTooltipName,
                                       QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), speaker_(std::move(speaker)) {
    setObjectName("unconfirmedSpeaker");
    setAccessibleName(SpeakerAvatar::labelOf(speaker_));
    // The badge hangs half its size below the avatar, then the chip's padding.
    setFixedSize(avatarSize, avatarSize + speakerBadgeSize);
    avatar_ = new SpeakerAvatar(speaker_, style::font("MatterSQTrial-Regular", 15), shouldShowTooltipName, avatarSize, unconfirmed_speakers::kChipRadius, this);
    if (speaker_.canBeNamed()) {
        setCursor(Qt::PointingHandCursor);
    } else {
        avatar_->setTooltipNote(cannotBeNamedText());
        setAccessibleDescription(cannotBeNamedText());
    }
    overlay_ = new unconfirmed_speakers::ChipOverlay(*this);
    overlay_->setGeometry(rect());
    overlay_->raise();
    sheet_ = new UnconfirmedSpeakerSheet(viewModel_, speaker_, *this);
}

bool UnconfirmedSpeaker::veiled() const { return unconfirmed_speakers::isVeiled(speaker_, hovered_); }
bool UnconfirmedSpeaker::badgeShown() const { return unconfirmed_speakers::showsBadge(speaker_, hovered_); }
const char* UnconfirmedSpeaker::badgeIcon() const { return unconfirmed_speakers::badgeIconOf(speaker_); }
double UnconfirmedSpeaker::badgeScale() const { return unconfirmed_speakers::badgeScaleOf(speaker_); }

QString UnconfirmedSpeaker::headerTitle(const MeetingSpeaker& speaker, SpeakerDialogType type) {
    QString name;
    if (speaker.userProvidedLabel) name = QString::fromStdString(*speaker.userProvidedLabel);
    else if (speaker.systemProvidedLabel) name = QString::fromStdString(*speaker.systemProvidedLabel);
    else name = speakerFallbackName(speaker);
    if (type == SpeakerDialogType::replaceSuggestion) {
        return LocalizedStrings::lookup("Localizable", "Replace suggestion for ‘%@’", {name}, "Replace suggestion for ‘%@’");
    }
    return LocalizedStrings::lookup("Localizable", "Assign speaker for ‘%@’", {name}, "Assign speaker for ‘%@’");
}

void UnconfirmedSpeaker::paint(QPainter& painter, const QRectF& avatar, const MeetingSpeaker& speaker, const QFont& placeholderFont,
                               bool hovered) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    AvatarPlaceholder::paint(painter, avatar, SpeakerAvatar::labelOf(speaker), placeholderFont, unconfirmed_speakers::kChipRadius);
    painter.restore();
    unconfirmed_speakers::paintOverlay(painter, avatar.topLeft(), speaker, hovered);
}

QRectF UnconfirmedSpeaker::hitArea(const QRectF& avatar) {
    return QRectF(avatar.topLeft(), QSizeF(avatarSize, avatarSize + speakerBadgeSize));
}

void UnconfirmedSpeaker::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovered_ = true;
    overlay_->update();
}

void UnconfirmedSpeaker::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered_ = false;
    overlay_->update();
}

void UnconfirmedSpeaker::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    sheet_->clicked();
}

// ---- UnconfirmedSpeakersStack ----

std::vector<MeetingSpeaker> UnconfirmedSpeakersStack::speakersToName(const std::vector<MeetingSpeaker>& speakers) {
    std::vector<MeetingSpeaker> unknown;
    std::vector<MeetingSpeaker> unconfirmed;
    for (const auto& s : speakers) {
        if (s.type == unconfirmed_speakers::Type::unknown) unknown.push_back(s);
        else if (s.type == unconfirmed_speakers::Type::unconfirmed) unconfirmed.push_back(s);
    }
    std::stable_sort(unknown.begin(), unknown.end());
    std::stable_sort(unconfirmed.begin(), unconfirmed.end());
    unknown.insert(unknown.end(), unconfirmed.begin(), unconfirmed.end());
    return unknown;
}

UnconfirmedSpeakersStack::UnconfirmedSpeakersStack(std::shared_ptr<MeetingViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)) {
    setObjectName("unconfirmedSpeakers");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(unconfirmed_speakers::kStackSpacing);
    column->addWidget(widgettext::text(widgettext::localized("Unconfirmed Speakers"), "MatterSQTrial-Regular", 18, "dark-headings", 0, "title"));
    auto* subtitle = widgettext::text(widgettext::localized("Label speakers in your transcript"), "MatterSQTrial-Regular", 13, "dark-body", 0, "subtitle");
    subtitle->setContentsMargins(0, 0, 0, unconfirmed_speakers::kSubtitleBottom);
    column->addWidget(subtitle);
    auto* gridHost = new QWidget;
    grid_ = new QGridLayout(gridHost);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(unconfirmed_speakers::kGridSpacing);
    grid_->setVerticalSpacing(unconfirmed_speakers::kGridRowSpacing);
    column->addWidget(gridHost);
    QPointer<UnconfirmedSpeakersStack> self(this);
    viewModel_->speakers.sink(DispatchQueue::main(), [self](const auto&) {
        if (self) self->render();
    }).store(subs_);
    render();
}

std::vector<UnconfirmedSpeaker*> UnconfirmedSpeakersStack::chips() const { return chips_; }

void UnconfirmedSpeakersStack::render() {
    const auto list = speakersToName(viewModel_->speakers.value());
    const std::size_t shown = showAll_ ? list.size() : std::min<std::size_t>(list.size(), minSpeakersCountForShowMoreButton);
    // Chips are kept by id while their speaker is unchanged, so an open sheet stays.
    std::vector<UnconfirmedSpeaker*> kept;
    for (std::size_t i = 0; i < shown; ++i) {
        auto it = std::find_if(chips_.begin(), chips_.end(), [&](UnconfirmedSpeaker* c) { return c && c->speaker() == list[i]; });
        if (it != chips_.end()) {
            kept.push_back(*it);
            *it = nullptr;
        } else {
            kept.push_back(new UnconfirmedSpeaker(viewModel_, list[i], true));
        }
    }
    for (auto* gone : chips_) widgettext::dropLater(gone);
    chips_ = std::move(kept);
    widgettext::dropLater(std::exchange(showMore_, nullptr));
    while (grid_->count() > 0) delete grid_->takeAt(0);
    for (std::size_t i = 0; i < chips_.size(); ++i) grid_->addWidget(chips_[i], int(i / columns), int(i % columns), Qt::AlignCenter);
    if (!showAll_ && list.size() > std::size_t(minSpeakersCountForShowMoreButton)) {
        QPointer<UnconfirmedSpeakersStack> self(this);
        showMore_ = new ShowMoreSpeakers(int(list.size()) - minSpeakersCountForShowMoreButton, [self] {
            if (!self) return;
            self->showAll_ = true;
            self->render();
        });
        const std::size_t at = chips_.size();
        grid_->addWidget(showMore_, int(at / columns), int(at % columns), Qt::AlignTop | Qt::AlignHCenter);
    }
    for (int c = 0; c < columns; ++c) grid_->setColumnStretch(c, 1);
}

} // namespace velmora::app
