#include "Velmora/meetings/ConfirmedSpeakersStack.h"

#include <QDialog>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Velmora/meetings/MeetingPageText.h"
#include "Velmora/meetings/speakers/SpeakerAvatar.h"
#include "Velmora/meetings/speakers/UnconfirmedSpeakers.h"
#include "Velmora/ui/controls/AvatarPlaceholder.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

namespace confirmed_speakers_stack {
namespace {

constexpr int avatarRadius = 8;
constexpr int badgeIcon = 12;
constexpr int stackSpacing = 24;
constexpr int columnSpacing = 8;
constexpr int rowSpacing = 16;
constexpr int tileSize = 40;
constexpr int tileRadius = 8;
constexpr int tilePaddingBelow = 12;
// The painted badge's shadow, as the white bubble draws its own.
constexpr double badgeShadowOpacity = 0.15;
constexpr double badgeShadowOffset = 1.75;

class PlusTile : public QWidget {
public:
    PlusTile(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) { setFixedSize(tileSize, tileSize); }
    QString text_;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), tileRadius, tileRadius);
        p.fillPath(tile, style::color("links"));
        p.setFont(style::font("MatterSQTrial-Regular", 15));
        p.setPen(style::color("plum-25"));
        p.drawText(rect(), Qt::AlignCenter, text_);
    }
};

} // namespace
} // namespace confirmed_speakers_stack

ConfirmedSpeaker::ConfirmedSpeaker(MeetingSpeaker speaker, std::shared_ptr<MeetingViewModel> viewModel,
                                   bool shouldShowTooltipName, QWidget* parent)
    : QWidget(parent), speaker_(std::move(speaker)), viewModel_(std::move(viewModel)) {
    setObjectName("confirmedSpeaker");
    if (speaker_.canBeNamed()) setCursor(Qt::PointingHandCursor);
    setFixedSize(avatarSize, avatarSize + badgeSize / 2);
    // Clicks on the avatar reach the chip; its name bubble needs the hover.
    auto* avatar = new SpeakerAvatar(speaker_, style::font("MatterSQTrial-Regular", 15), shouldShowTooltipName, avatarSize, confirmed_speakers_stack::avatarRadius, this);
    avatar->move(0, 0);
    setAccessibleName(SpeakerAvatar::labelOf(speaker_));
    // The badge straddles the avatar's lower edge at its centre.
    badge_ = new WhiteBubbleImage(style::image("edit", {confirmed_speakers_stack::badgeIcon, confirmed_speakers_stack::badgeIcon}), badgeSize, confirmed_speakers_stack::badgeIcon, this);
    badge_->setObjectName("editBadge");
    badge_->setFixedSize(badgeSize, badgeSize);
    badge_->move((avatarSize - badgeSize) / 2, avatarSize - badgeSize / 2);
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_->hide();
    sheet_ = new ConfirmedSpeakerSheet(speaker_, viewModel_, *this);
    if (!speaker_.canBeNamed()) {
        avatar->setTooltipNote(cannotBeNamedText());
        setAccessibleDescription(cannotBeNamedText());
    }
}

QString ConfirmedSpeaker::dialogTitle(const MeetingSpeaker& speaker) {
    return LocalizedStrings::lookup("Localizable", "Reassign \"%@\"", {QString::fromStdString(speaker.userProvidedLabel.value_or(""))},
                                    "Reassign \"%@\"");
}

void ConfirmedSpeaker::setHovered(bool hovered) {
    hovered_ = hovered;
    badge_->setVisible(hovered && speaker_.canBeNamed());
    badge_->raise();
}

void ConfirmedSpeaker::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void ConfirmedSpeaker::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void ConfirmedSpeaker::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    setShowReassignDialog(true);
}

QDialog* ConfirmedSpeaker::reassignDialog() const { return sheet_->dialog(); }

void ConfirmedSpeaker::setShowReassignDialog(bool show) { sheet_->setShowReassignDialog(show); }

void ConfirmedSpeaker::paint(QPainter& painter, const QRectF& avatar, const MeetingSpeaker& speaker, const QFont& placeholderFont,
                             bool hovered) {
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    AvatarPlaceholder::paint(painter, avatar, SpeakerAvatar::labelOf(speaker), placeholderFont, confirmed_speakers_stack::avatarRadius);
    if (hovered && speaker.canBeNamed()) {
        // The white bubble with its soft shadow, centred on the avatar's lower edge.
        const QPointF centre(avatar.center().x(), avatar.bottom());
        const QRectF bubble(centre - QPointF(badgeSize / 2.0, badgeSize / 2.0), QSizeF(badgeSize, badgeSize));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, confirmed_speakers_stack::badgeShadowOpacity));
        painter.drawEllipse(bubble.translated(0, confirmed_speakers_stack::badgeShadowOffset));
        painter.setBrush(Qt::white);
        painter.drawEllipse(bubble);
        const QRectF icon(centre - QPointF(confirmed_speakers_stack::badgeIcon / 2.0, confirmed_speakers_stack::badgeIcon / 2.0), QSizeF(confirmed_speakers_stack::badgeIcon, confirmed_speakers_stack::badgeIcon));
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        painter.drawImage(icon, style::image("edit", {confirmed_speakers_stack::badgeIcon, confirmed_speakers_stack::badgeIcon}, ratio));
    }
    painter.restore();
}

QRectF ConfirmedSpeaker::hitArea(const QRectF& avatar) {
    return QRectF(avatar.topLeft(), QSizeF(avatarSize, avatarSize + badgeSize / 2.0));
}

// ---- the rename sheet ----

ConfirmedSpeakerSheet::ConfirmedSpeakerSheet(MeetingSpeaker speaker, std::shared_ptr<MeetingViewModel> viewModel, QWidget& host)
    : QObject(&host), speaker_(std::move(speaker)), viewModel_(std::move(viewModel)), host_(host) {}

ConfirmedSpeakerSheet::~ConfirmedSpeakerSheet() {
    if (dialog_) {
        dialog_->hide();
        dialog_->deleteLater();
    }
}

void ConfirmedSpeakerSheet::setShowReassignDialog(bool show) {
    if (!show) {
        if (SpeakerSheet* sheet = dialog_) {
            dialog_ = nullptr;
            sheet->hide();
            sheet->deleteLater();
        }
        return;
    }
    // Naming it would change nothing: no sheet is offered.
    if (dialog_ || !speaker_.canBeNamed()) return;
    QPointer<ConfirmedSpeakerSheet> self(this);
    auto dismiss = [self] {
        if (self) self->setShowReassignDialog(false);
    };
    const QString heading = ConfirmedSpeaker::dialogTitle(speaker_);
    auto* sheet = new SpeakerSheet(dismiss, host_);
    sheet->setWindowTitle(heading);
    sheet->setContent(new AssignSpeakerNameActionDialog(speaker_, viewModel_, dismiss, heading));
    dialog_ = sheet;
    sheet->open();
}

ShowMoreSpeakers::ShowMoreSpeakers(int count, std::function<void()> showAll, QWidget* parent)
    : QWidget(parent), text_(QStringLiteral("+%1").arg(count)) {
    setObjectName("showMoreSpeakers");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, confirmed_speakers_stack::tilePaddingBelow);
    layout->setSpacing(0);
    auto* tile = new confirmed_speakers_stack::PlusTile(text_, nullptr);
    auto* button = new VmButton(tile, nullptr, std::move(showAll), std::nullopt, std::nullopt, this);
    button->setObjectName("showMoreButton");
    button->setAccessibleName(QStringLiteral("Show %1 more speakers").arg(count));
    layout->addWidget(button);
}

ConfirmedSpeakersStack::ConfirmedSpeakersStack(std::shared_ptr<MeetingViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)) {
    setObjectName("confirmedSpeakersStack");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(confirmed_speakers_stack::stackSpacing);
    auto* heading = new QLabel(localized("Confirmed Speakers"), this);
    heading->setObjectName("confirmedSpeakersHeading");
    heading->setFont(style::font("MatterSQTrial-Regular", 18));
    style::setTextColor(*heading, "dark-headings");
    column->addWidget(heading);
    grid_ = new QGridLayout;
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(confirmed_speakers_stack::columnSpacing);
    grid_->setVerticalSpacing(confirmed_speakers_stack::rowSpacing);
    for (int c = 0; c < columns; ++c) {
        grid_->setColumnStretch(c, 1);
        grid_->setColumnMinimumWidth(c, 10);
    }
    column->addLayout(grid_);
    render(viewModel_->speakers.value());
    subscriptions_.push_back(viewModel_->speakers.sink(DispatchQueue::main(), [this](const auto& s) { render(s); }));
}

void ConfirmedSpeakersStack::render(const std::vector<MeetingSpeaker>& speakers) {
    std::vector<MeetingSpeaker> confirmed;
    for (const auto& s : speakers) {
        if (s.type == MeetingSpeaker::SpeakerType::confirmed) confirmed.push_back(s);
    }
    const bool cut = !showAll_ && static_cast<int>(confirmed.size()) > minSpeakersCountForShowMoreButton;
    const std::size_t shown = cut ? minSpeakersCountForShowMoreButton : confirmed.size();
    // Chips are kept by speaker id; an open dialog keeps its chip.
    std::vector<ConfirmedSpeaker*> next;
    for (std::size_t i = 0; i < shown; ++i) {
        auto it = std::find_if(chips_.begin(), chips_.end(), [&](ConfirmedSpeaker* c) {
            return c->speaker().id == confirmed[i].id && c->speaker().userProvidedLabel == confirmed[i].userProvidedLabel;
        });
        if (it != chips_.end()) {
            next.push_back(*it);
            chips_.erase(it);
        } else {
            next.push_back(new ConfirmedSpeaker(confirmed[i], viewModel_, true, this));
        }
    }
    for (auto* gone : chips_) gone->deleteLater();
    chips_ = std::move(next);
    if (showMore_) {
        showMore_->deleteLater();
        showMore_ = nullptr;
    }
    // Placed anew in order; the layout's old places go (the chips stay).
    while (auto* item = grid_->takeAt(0)) delete item;
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        grid_->addWidget(chips_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns, Qt::AlignHCenter | Qt::AlignTop);
    }
    if (cut) {
        showMore_ = new ShowMoreSpeakers(static_cast<int>(confirmed.size()) - minSpeakersCountForShowMoreButton, [this] {
            showAll_ = true;
            // After the click has been handled: the tile goes with this render.
            QPointer<ConfirmedSpeakersStack> self(this);
            DispatchQueue::main().async([self] {
                if (self) self->render(self->viewModel_->speakers.value());
            });
        }, this);
        grid_->addWidget(showMore_, 0, minSpeakersCountForShowMoreButton, Qt::AlignHCenter | Qt::AlignTop);
    }
}

} // namespace velmora::app
