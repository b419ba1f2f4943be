#include "Velmora/meetings/MeetingHero.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

#include "Velmora/meetings/MeetingPageText.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "Velmora/ui/helpers/Tooltip.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

namespace meeting_hero {
namespace {

constexpr FileId logFile{"Velmora/MeetingHero"};
constexpr int badgeCircle = 40;
constexpr int badgeIcon = 20;
constexpr int badgeBelow = 16;
constexpr int titleRowHeight = 50;
constexpr int titleBelow = 12;
constexpr int editIcon = 16;
constexpr int titleSlack = 5;
constexpr int titleFontSize = 40;

QFont titleFont() { return style::font("MatterSQTrial-Regular", titleFontSize); }

QImage platformIcon(const MeetingPlatform& platform) {
    const std::string name(platform.iconName());
    return style::image(style::imageFile(name) ? name : std::string("generic-platform"), {badgeIcon, badgeIcon});
}

QString plural(long long n, const char* unit) {
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(unit) + (n == 1 ? QString() : QStringLiteral("s"));
}

} // namespace
} // namespace meeting_hero

// ---- view model ----

std::shared_ptr<MeetingHero::ViewModel> MeetingHero::ViewModel::make(const MeetingV2& meeting) {
    return std::shared_ptr<ViewModel>(new ViewModel(meeting));
}

MeetingHero::ViewModel::ViewModel(const MeetingV2& meeting)
    : title(meeting.title),
      meeting_(meeting),
      lastSent_(meeting.title),
      rename_(renameDelay, [this](const std::string& t) { send(t); }),
      telemetry_(telemetryDelay, [](const std::string&) { Telemetry::record(telemetry::Command::meeting_detail_title_edited, {}); }) {}

void MeetingHero::ViewModel::setTitle(const std::string& t) {
    title.send(t);
    rename_.send(t);
    telemetry_.send(t);
}

void MeetingHero::ViewModel::send(const std::string& t) {
    if (t == lastSent_) return;
    std::weak_ptr<ViewModel> weak = weak_from_this();
    const std::string id = meeting_.id;
    // Replacing the handle cancels a rename still on its way.
    patchCancellable_ = Cloud::patchTranscript(id, JSON::makeDictionary({{"title", JSON(t)}}))
                            .callAsync([weak, id, t](Cloud::Request::Result result) {
                                if (!result) {
                                    Log::error("failPatchMeetingTitle",
                                               [&] { return "failed to rename meeting " + id + ": " + result.error().description(); }, meeting_hero::logFile);
                                    return;
                                }
                                DispatchQueue::main().async([weak, t] {
                                    if (auto self = weak.lock()) self->lastSent_ = t;
                                });
                            });
}

// ---- texts ----

QString MeetingHero::platformLabel(const MeetingV2& meeting) {
    if (meeting.manual) return localized("Imported Audio");
    return QString::fromUtf8(meeting.platform.fullName().data(), static_cast<qsizetype>(meeting.platform.fullName().size())) +
           localized(" Recording");
}

QString MeetingHero::dateText(const MeetingV2& meeting) {
    return QLocale().toString(meeting.startedAt.toLocalTime(), QStringLiteral("MMM d, h:mm AP"));
}

QString MeetingHero::durationText(long long s) {
    const long long h = s / 3600, m = (s / 60) % 60, r = s % 60;
    const QString hours = s >= 3600 ? meeting_hero::plural(h, "hour") : QString();
    const QString minutes = m >= 1 ? meeting_hero::plural(m, "minute") : QString();
    const QString seconds = r >= 1 ? meeting_hero::plural(r, "second") : QString();
    if (h != 0) return minutes.isEmpty() ? hours : hours + QStringLiteral(" and ") + minutes;
    if (m != 0) return minutes + (seconds.isEmpty() ? QString() : QStringLiteral(" and ")) + seconds;
    return seconds;
}

// ---- view ----

MeetingHero::MeetingHero(const MeetingV2& meeting, QWidget* parent)
    : QWidget(parent), meeting_(meeting), viewModel_(ViewModel::make(meeting)) {
    setObjectName("meetingHero");
    setFixedHeight(heroHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    badge_ = new WhiteBubbleImage(meeting_hero::platformIcon(meeting_.platform), meeting_hero::badgeCircle, meeting_hero::badgeIcon, this);
    badge_->setObjectName("platformBadge");
    badge_->setFixedSize(meeting_hero::badgeCircle, meeting_hero::badgeCircle);
    badge_->setAccessibleName(platformLabel(meeting_));
    const QString label = platformLabel(meeting_);
    tooltip_ = new TooltipModifier(*badge_, TooltipSide::top, style::color("dark-headings"), std::nullopt, std::nullopt, 0,
                                   [label] {
                                       auto* text = new QLabel(label);
                                       text->setTextFormat(Qt::PlainText);
                                       text->setFont(style::font("MatterSQTrial-Regular", 13));
                                       style::setTextColor(*text, "light-headings");
                                       text->setContentsMargins(8, 8, 8, 8);
                                       return text;
                                   },
                                   {}, false);
    column->addWidget(badge_);
    column->addSpacing(meeting_hero::badgeBelow);

    titleRow_ = new QWidget(this);
    titleRow_->setObjectName("titleRow");
    titleRow_->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(titleRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(style::defaultSpacing);
    VmTextFieldOptions options;
    options.text = {[this] { return title_; }, [this](QString t) { titleChanged(t); }};
    options.foregroundColor = style::color("dark-headings");
    options.font = meeting_hero::titleFont();
    options.textSelectionColor = style::color("plum-50");
    options.caretColor = style::color("plum-50");
    options.isFocused = {[] { return false; }, [](bool) {}};
    titleField_ = new VmTextField(std::move(options), titleRow_);
    titleField_->setObjectName("titleField");
    titleField_->setAccessibleName(QStringLiteral("Meeting title"));
    titleField_->setContentsMargins(0, 0, 0, meeting_hero::titleBelow);
    row->addWidget(titleField_, 0, Qt::AlignTop);
    // As tall as the title's line, tails of g, p and y included, and the room below it.
    titleRow_->setFixedHeight(std::max(meeting_hero::titleRowHeight,
                                       QFontMetrics(meeting_hero::titleFont()).lineSpacing() + meeting_hero::titleBelow));
    auto* edit = new ImageView(style::image("edit", {meeting_hero::editIcon, meeting_hero::editIcon}, devicePixelRatioF()), ImageView::ContentMode::fit, titleRow_);
    edit->setTemplateTint(style::color("cloud-burst"));
    edit->setFixedSize(meeting_hero::editIcon, meeting_hero::editIcon);
    row->addWidget(edit, 0, Qt::AlignVCenter);
    row->addStretch();
    column->addWidget(titleRow_);

    auto* dateRow = new QHBoxLayout;
    dateRow->setContentsMargins(0, 0, 0, 0);
    dateRow->setSpacing(0);
    date_ = new QLabel(dateText(meeting_), this);
    date_->setObjectName("dateText");
    date_->setFont(style::font("MatterSQTrial-Medium", 15));
    style::setTextColor(*date_, "dark-body");
    auto* separator = new QLabel(localized(" - "), this);
    separator->setFont(style::font("MatterSQTrial-Regular", 15));
    style::setTextColor(*separator, "dark-body");
    const long long seconds = meeting_.startedAt.secsTo(meeting_.endedAt);
    duration_ = new QLabel(durationText(seconds), this);
    duration_->setObjectName("durationText");
    duration_->setFont(style::font("MatterSQTrial-Regular", 15));
    style::setTextColor(*duration_, "dark-body");
    for (auto* l : {date_, separator, duration_}) {
        l->setTextFormat(Qt::PlainText);
        dateRow->addWidget(l);
    }
    dateRow->addStretch();
    column->addLayout(dateRow);
    column->addStretch();

    // Shown with the loaded title; the copy is not an edit and sends nothing.
    title_ = QString::fromStdString(viewModel_->title.value());
    titleField_->refresh();
    fitTitle();
}

void MeetingHero::titleChanged(const QString& title) {
    if (title == title_) return;
    title_ = title;
    viewModel_->setTitle(title.toStdString());
    fitTitle();
}

void MeetingHero::fitTitle() {
    if (title_.isEmpty() && titleWidth_ == initialTitleWidth) {
        titleField_->setFixedWidth(titleWidth_);
        return;
    }
    int w = static_cast<int>(std::ceil(QFontMetricsF(meeting_hero::titleFont()).horizontalAdvance(title_)));
    const int room = titleRow_->width();
    if (room > 0 && w >= room) w = room;
    titleWidth_ = w + meeting_hero::titleSlack;
    titleField_->setFixedWidth(titleWidth_);
}

void MeetingHero::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitTitle();
}

} // namespace velmora::app
