#include "Velmora/signin/AuthInfoViews.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace auth_info_views {
namespace {

constexpr int kPillHeight = 32;
constexpr double kPillRadius = 16;
constexpr int kBadgeSize = 24;
constexpr int kUserIconSize = 16;
constexpr int kBadgePadding = 4;
constexpr int kRowSpacing = 4;
constexpr int kTextTrailingPadding = 12;
constexpr int kErrorHeight = 40;
constexpr int kWarningSize = 24;
constexpr int kWarningPadding = 4;
constexpr int kErrorPadding = 10;
constexpr int kErrorTrailingPadding = 8;
constexpr int kTrackHeight = 4;

// A filled circle with the user picture centred on it.
class UserBadge : public QWidget {
public:
    explicit UserBadge(QWidget* parent) : QWidget(parent) {
        setFixedSize(kBadgeSize, kBadgeSize);
        auto* icon = new ImageView(style::image("user"), ImageView::ContentMode::fit, this);
        icon->setObjectName("userIcon");
        icon->setFixedSize(kUserIconSize, kUserIconSize);
        icon->move((kBadgeSize - kUserIconSize) / 2, (kBadgeSize - kUserIconSize) / 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(style::color("bone"));
        p.drawEllipse(QRectF(rect()));
    }
};

} // namespace
} // namespace auth_info_views

AuthInfoView::AuthInfoView(const QString& email, QWidget* parent) : QWidget(parent) {
    setObjectName("authInfo");
    setFixedHeight(auth_info_views::kPillHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, auth_info_views::kTextTrailingPadding, 0);
    row->setSpacing(auth_info_views::kRowSpacing);
    auto* badgeCell = new QWidget(this);
    auto* badgeLayout = new QHBoxLayout(badgeCell);
    badgeLayout->setContentsMargins(auth_info_views::kBadgePadding, auth_info_views::kBadgePadding, auth_info_views::kBadgePadding, auth_info_views::kBadgePadding);
    badgeLayout->setSpacing(0);
    badgeLayout->addWidget(new auth_info_views::UserBadge(badgeCell));
    row->addWidget(badgeCell, 0, Qt::AlignVCenter);
    email_ = new QLabel(email, this);
    email_->setObjectName("email");
    email_->setTextFormat(Qt::PlainText);
    email_->setFont(style::font("MatterSQTrial-Regular", 15));
    style::setTextColor(*email_, "dark-headings");
    row->addWidget(email_, 0, Qt::AlignVCenter);
    setAccessibleName(email);
}

void AuthInfoView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(painting::roundedRect(QRectF(rect()), auth_info_views::kPillRadius), style::color("neutral-00"));
}

AuthErrorInfoView::AuthErrorInfoView(const ErrorMessage& error, QWidget* parent) : QWidget(parent) {
    setObjectName("authError");
    setFixedHeight(auth_info_views::kErrorHeight);
    auto* row = new QHBoxLayout(this);
    // The 10 + 10 padding would leave the 32-high icon cell 20 of the 40: the
    // icon stays whole and centred, the padding giving way as far as it must.
    const int vertical = std::max(0, std::min(auth_info_views::kErrorPadding, (auth_info_views::kErrorHeight - auth_info_views::kWarningSize - 2 * auth_info_views::kWarningPadding) / 2));
    row->setContentsMargins(0, vertical, auth_info_views::kErrorTrailingPadding, vertical);
    row->setSpacing(auth_info_views::kRowSpacing);
    auto* iconCell = new QWidget(this);
    auto* iconLayout = new QHBoxLayout(iconCell);
    iconLayout->setContentsMargins(auth_info_views::kWarningPadding, auth_info_views::kWarningPadding, auth_info_views::kWarningPadding, auth_info_views::kWarningPadding);
    auto* icon = new ImageView(style::image("warning-triangle"), ImageView::ContentMode::fit, iconCell);
    icon->setObjectName("warningIcon");
    icon->setTemplateTint(style::color("error"));
    icon->setFixedSize(auth_info_views::kWarningSize, auth_info_views::kWarningSize);
    iconLayout->addWidget(icon);
    row->addWidget(iconCell, 0, Qt::AlignVCenter);
    message_ = new QLabel(QString::fromStdString(error.message), this);
    message_->setObjectName("errorMessage");
    message_->setTextFormat(Qt::PlainText);
    message_->setFont(style::font("MatterSQTrial-Regular", 13));
    message_->setContentsMargins(0, 0, 12, 0);
    style::setTextColor(*message_, "error");
    row->addWidget(message_, 0, Qt::AlignVCenter);
    row->addStretch();
    setAccessibleName(message_->text());
}

SegmentProgressBarView::SegmentProgressBarView(int percent, QWidget* parent)
    : QWidget(parent), percent_(std::clamp(percent, 0, 100)) {}

void SegmentProgressBarView::setPercent(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent == percent_) return;
    percent_ = percent;
    update();
}

double SegmentProgressBarView::fillWidth() const { return double(percent_) / 100.0 * width(); }

void SegmentProgressBarView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // Clipped to a capsule as high as the segment.
    QPainterPath clip;
    clip.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    p.setClipPath(clip);
    const double trackHeight = std::min<double>(auth_info_views::kTrackHeight, bounds.height());
    p.fillRect(QRectF(0, (bounds.height() - trackHeight) / 2, bounds.width(), trackHeight), style::color("dark"));
    p.fillRect(QRectF(0, 0, fillWidth(), bounds.height()), style::color("links"));
}

AuthProgressBarView::AuthProgressBarView(int noOfSegments, int percent, int currentStep, double distanceBetweenSegments,
                                         double width, double height, QWidget* parent)
    : QWidget(parent), percent_(percent), currentStep_(currentStep) {
    setObjectName("progressBar");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(std::lround(distanceBetweenSegments)));
    for (int i = 0; i < std::max(noOfSegments, 0); ++i) {
        auto* segment = new SegmentProgressBarView(fillOf(i, percent, currentStep), this);
        segment->setObjectName(QStringLiteral("segment%1").arg(i));
        segment->setFixedHeight(int(std::lround(height)));
        segment->setMaximumWidth(int(std::lround(width)));
        segment->setMinimumWidth(int(std::lround(width)));
        row->addWidget(segment, 0, Qt::AlignVCenter);
        segments_.push_back(segment);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

int AuthProgressBarView::fillOf(int index, int percent, int currentStep) {
    if (index + 1 < currentStep) return 100;
    if (index + 1 == currentStep) return percent;
    return 0;
}

void AuthProgressBarView::setProgress(int percent, int currentStep) {
    percent_ = percent;
    currentStep_ = currentStep;
    for (std::size_t i = 0; i < segments_.size(); ++i) segments_[i]->setPercent(fillOf(int(i), percent, currentStep));
}

} // namespace velmora::app
