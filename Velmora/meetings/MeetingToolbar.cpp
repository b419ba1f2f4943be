#include "Velmora/meetings/MeetingToolbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "Velmora/meetings/MeetingPageText.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/SharingsPicker.h"
#include "Velmora/ui/helpers/Style.h"
#include "Velmora/ui/helpers/Tooltip.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

namespace meeting_toolbar {
namespace {

constexpr int paddingH = 56;
constexpr int rightSpacing = 16;
constexpr int backSpacing = 8;
constexpr int backIconSize = 24;
constexpr int shareIconSize = 18;

} // namespace
} // namespace meeting_toolbar

MeetingShareButton::MeetingShareButton(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setObjectName("shareButton");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    icon_ = new ImageView(style::image("share-v1", {meeting_toolbar::shareIconSize, meeting_toolbar::shareIconSize}, devicePixelRatioF()), ImageView::ContentMode::fit);
    icon_->setFixedSize(meeting_toolbar::shareIconSize, meeting_toolbar::shareIconSize);
    button_ = new VmButton(icon_, nullptr, [this] {
        shareEnabled_ = true;
        picker_->update();
    }, std::nullopt, std::nullopt, this);
    button_->setObjectName("share");
    button_->setAccessibleName(localized("Share"));
    button_->onHoverChanged = [this](bool h) { setHovered(h); };
    layout->addWidget(button_);
    picker_ = new SharingsPickerModifier(
        *button_, {[this] { return shareEnabled_; }, [this](bool v) { shareEnabled_ = v; }}, [this] { return std::vector<QString>{text_}; },
        [] { Telemetry::record(telemetry::Command::meeting_detail_share_button_clicked, {}); },
        [](const SharingsPickerModifier::Service& service) {
            Telemetry::record(telemetry::Command::meeting_detail_shared,
                              {{telemetry::MDKeys::shared_to, JSON(QString::fromStdString(service.title).toLower().toStdString())}});
        });
    new TooltipModifier(*button_, TooltipSide::top, style::color("dark-headings"), std::nullopt, std::nullopt, 0,
                        [] {
                            auto* label = new QLabel(localized("Share"));
                            label->setFont(style::font("MatterSQTrial-Regular", 13));
                            style::setTextColor(*label, "light-headings");
                            label->setContentsMargins(8, 8, 8, 8);
                            return label;
                        },
                        {}, false);
    setHovered(false);
}

QColor MeetingShareButton::iconColor() const { return style::color(hovered_ ? "links" : "dark-body"); }

void MeetingShareButton::setHovered(bool hovered) {
    // While the picker is open the icon keeps its colour.
    if (shareEnabled_) return;
    hovered_ = hovered;
    icon_->setTemplateTint(iconColor());
}

MeetingToolbar::MeetingToolbar(std::shared_ptr<MeetingViewModel> viewModel, std::function<void()> showTrashSheet,
                               std::function<void()> showSearchBar, std::function<QWidget*()> searchBarContent, ShowState show,
                               QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), searchBarContent_(std::move(searchBarContent)) {
    setObjectName("meetingToolbar");
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(meeting_toolbar::paddingH, 0, meeting_toolbar::paddingH, 0);
    row->setSpacing(style::defaultSpacing);

    auto* backFace = new QWidget;
    auto* backRow = new QHBoxLayout(backFace);
    backRow->setContentsMargins(0, 0, 0, 0);
    backRow->setSpacing(meeting_toolbar::backSpacing);
    backIcon_ = new ImageView(style::image("chevron-left", {meeting_toolbar::backIconSize, meeting_toolbar::backIconSize}, devicePixelRatioF()), ImageView::ContentMode::fit,
                              backFace);
    backIcon_->setFixedSize(meeting_toolbar::backIconSize, meeting_toolbar::backIconSize);
    backRow->addWidget(backIcon_);
    backLabel_ = new QLabel(localized("Back To Memory"), backFace);
    backLabel_->setObjectName("backLabel");
    backLabel_->setFont(style::font("MatterSQTrial-Regular", 13));
    backRow->addWidget(backLabel_);
    back_ = new VmButton(backFace, nullptr, [show] {
        if (show) show(MainViewModel::State::landing(MainViewModel::HomeState::memory()));
    }, std::nullopt, std::nullopt, this);
    back_->setObjectName("backToMemory");
    back_->onHoverChanged = [this](bool h) { renderBack(h); };
    renderBack(false);
    row->addWidget(back_, 0, Qt::AlignVCenter);
    row->addStretch();

    right_ = new QHBoxLayout;
    right_->setContentsMargins(0, 0, 0, 0);
    right_->setSpacing(meeting_toolbar::rightSpacing);
    search_ = new VmTooltipButton({VmTooltipOption::search, [showSearchBar] {
                                       if (showSearchBar) showSearchBar();
                                       Telemetry::record(telemetry::Command::meeting_detail_transcript_searched, {});
                                   }},
                                  false, this);
    search_->setObjectName("searchButton");
    right_->addWidget(search_, 0, Qt::AlignVCenter);
    trash_ = new VmTooltipButton({VmTooltipOption::trash, [showTrashSheet] {
                                      if (showTrashSheet) showTrashSheet();
                                      Telemetry::record(telemetry::Command::meeting_detail_trash_can_clicked, {});
                                  }},
                                 false, this);
    trash_->setObjectName("trashButton");
    right_->addWidget(trash_, 0, Qt::AlignVCenter);
    share_ = new MeetingShareButton({}, this);
    right_->addWidget(share_, 0, Qt::AlignVCenter);
    row->addLayout(right_);

    renderTexts();
    auto texts = [this](const auto&) { renderTexts(); };
    subscriptions_.push_back(viewModel_->summaryText.sink(DispatchQueue::main(), texts));
    subscriptions_.push_back(viewModel_->sourceText.sink(DispatchQueue::main(), texts));
}

void MeetingToolbar::renderBack(bool hovered) {
    backHovered_ = hovered;
    const char* colour = hovered ? "links" : "woodsmoke";
    backIcon_->setTemplateTint(style::color(colour));
    style::setTextColor(*backLabel_, colour);
}

void MeetingToolbar::renderTexts() {
    const auto summary = viewModel_->summaryText.value();
    const auto source = viewModel_->sourceText.value();
    const bool both = summary && source;
    if (both) share_->setText(QString::fromStdString(*summary + "\n\n" + *source));
    share_->setVisible(both);
}

void MeetingToolbar::setSearchBarVisible(bool visible) {
    if (visible && !searchBar_ && searchBarContent_) {
        searchBar_ = searchBarContent_();
        if (searchBar_) right_->insertWidget(0, searchBar_, 0, Qt::AlignVCenter);
    } else if (!visible && searchBar_) {
        right_->removeWidget(searchBar_);
        searchBar_->hide();
        searchBar_->deleteLater();
        searchBar_ = nullptr;
    }
    search_->setVisible(!visible);
}

void MeetingToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRectF(0, barHeight - 1, width(), 1), style::color("neutral-75"));
}

} // namespace velmora::app
