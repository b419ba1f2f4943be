#include "Velmora/ask/ThreadSourcesViews.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Velmora/ask/AskPageShared.h"
#include "Velmora/ask/SourcesPopoverList.h"
#include "Velmora/ask/SourcesTable.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "Velmora/ui/helpers/QueryBar.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {
namespace thread_sources_views {
namespace {

using ask::localized;

constexpr QSizeF kButtonSize{160, 36};
constexpr int kBarHeight = 56;

} // namespace
} // namespace thread_sources_views

SourcesSelectionHeader::SourcesSelectionHeader(std::function<void()> onClose, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 30, 0, 20);
    column->setSpacing(style::defaultSpacing);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 32, 0);
    row->setSpacing(style::defaultSpacing);
    auto* title = ask::plainLabel(ask::localized("Select Sources"), "MatterSQTrial-Regular", 24, "dark-headings", this);
    title->setObjectName(QStringLiteral("selectSourcesTitle"));
    row->addWidget(title);
    row->addStretch();
    auto* icon = new QLabel(this);
    icon->setFixedSize(24, 24);
    icon->setPixmap(style::icon("close", QSizeF(24, 24), std::nullopt, devicePixelRatioF()));
    auto* close = new VmButton(icon, nullptr, std::move(onClose), std::nullopt, std::nullopt, this);
    close->setObjectName(QStringLiteral("close"));
    close->setAccessibleName(ask::localized("Close"));
    row->addWidget(close);
    column->addLayout(row);
    column->addWidget(ask::plainLabel(ask::localized("Velmora will use the selected sources to answer questions in the thread."), "MatterSQTrial-Regular", 15,
                                      "dark-body", this));
}

SourceConfirmationButton::SourceConfirmationButton(std::shared_ptr<SourcesSelectionModalViewModel> viewModel, std::function<void()> showPopover,
                                                   QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), showPopover_(std::move(showPopover)) {
    setObjectName(QStringLiteral("sourceConfirmation"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 27, 14);
    subs_.push_back(viewModel_->selectedSourcesNumber.sink(DispatchQueue::main(), [this](const int&) { render(); }));
    render();
}

SourceConfirmationButton::~SourceConfirmationButton() { subs_.clear(); }

QString SourceConfirmationButton::selectedLabel(int n) {
    return QString::number(n) + QStringLiteral(" Source") + (n >= 2 ? QStringLiteral("s") : QString()) + QStringLiteral(" Selected");
}

QString SourceConfirmationButton::selectLabel(int n) {
    if (n < 1) return QStringLiteral("Select Sources");
    return QStringLiteral("Select ") + QString::number(n) + QStringLiteral(" Source") + (n == 1 ? QString() : QStringLiteral("s"));
}

void SourceConfirmationButton::render() {
    const int n = viewModel_->selectedSourcesNumber.value();
    const int m = static_cast<int>(viewModel_->initialSelectedSourcesIds.size());
    const bool selection = viewModel_->containsOnlyInitialSources() && n == m && m != 0;
    if (shown_ == std::pair(n, selection)) return;
    shown_ = std::pair(n, selection);
    showsSelection_ = selection;
    if (button_) {
        button_->hide();
        button_->deleteLater();
    }
    if (selection) {
        button_ = new VmPillButton(std::nullopt, selectedLabel(n), thread_sources_views::kButtonSize, [this] {
            if (showPopover_) showPopover_();
            Telemetry::recordV2(telemetry::Command::threads_view_selected_sources, {});
        }, VmPillButtonStyle::Custom{style::color("plum"), QColor(Qt::white), style::color("neutral-75"), style::color("plum")}, this);
    } else {
        button_ = new VmPillButton(std::nullopt, selectLabel(n), thread_sources_views::kButtonSize, [this, n] {
            if (n <= 0) return;
            Telemetry::record(telemetry::Command::threads_selected_sources_confirmed, {});
            viewModel_->uploadSources();
        }, VmPillButtonStyle::Primary{n > 0}, this);
    }
    button_->setObjectName(QStringLiteral("confirmButton"));
    layout()->addWidget(button_);
    button_->show();
}

SourcesSelectionModal::SourcesSelectionModal(Binding<bool> displaySourceSelectionModal, std::shared_ptr<SourcesSelectionModalViewModel> viewModel,
                                             AskVelmoraThreadPtr thread, QWidget* parent)
    : QWidget(parent), displaySourceSelectionModal_(std::move(displaySourceSelectionModal)), viewModel_(std::move(viewModel)), thread_(std::move(thread)) {
    setObjectName(QStringLiteral("sourcesSelectionModal"));
    setFixedSize(modalWidth, modalHeight);
    setAutoFillBackground(true);
    style::setBackgroundColor(*this, QColor(Qt::white));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style::defaultSpacing);
    column->addWidget(new SourcesSelectionHeader([this] { close(true); }, this));

    queryBar_ = new QueryBar({[this] { return QString::fromStdString(viewModel_->query.value()); },
                              [this](QString text) { viewModel_->query.send(text.toStdString()); }},
                             {[] { return true; }, [](bool) {}}, ask::localized("Start typing to find specific sources"), std::nullopt, false, {}, this);
    queryBar_->setObjectName(QStringLiteral("sourcesQuery"));
    queryBar_->setFixedHeight(thread_sources_views::kBarHeight);
    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(33, 0, 33, 34 - style::defaultSpacing);
    barRow->addWidget(queryBar_);
    column->addLayout(barRow);

    table_ = new SourcesTableView(viewModel_, this);
    column->addWidget(table_, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch();
    confirmation_ = new SourceConfirmationButton(viewModel_, [this] { setShouldShowPopover(true); }, this);
    bottom->addWidget(confirmation_);
    column->addLayout(bottom);

    // A success that ends an upload closes the sheet; one that ends a search does not.
    subs_.push_back(viewModel_->resultsLoadingState.sink(DispatchQueue::main(), [this](const SourcesLoadingState& state) {
        if (state.is<SourcesLoadingState::Success>() && viewModel_->hasUploadSourcesMade) {
            viewModel_->hasUploadSourcesMade = false;
            close(false);
        }
    }));
}

SourcesSelectionModal::~SourcesSelectionModal() {
    subs_.clear();
    if (popover_) popover_->deleteLater();
}

void SourcesSelectionModal::close(bool recorded) {
    if (recorded) Telemetry::record(telemetry::Command::threads_source_selection_cross_button_clicked, {});
    setShouldShowPopover(false);
    if (displaySourceSelectionModal_.set) displaySourceSelectionModal_.set(false);
}

void SourcesSelectionModal::setShouldShowPopover(bool shown) {
    if (shown == shouldShowPopover_) return;
    shouldShowPopover_ = shown;
    if (!shown) {
        dismissPopup(popover_);
        return;
    }
    QVBoxLayout* column = nullptr;
    auto* popover = makeSourcesPopup(window(), QStringLiteral("selectedSourcesPopover"), column);
    const bool isMe = thread_ && thread_->owner.isMe;
    column->addWidget(new SourcesPopoverList(viewModel_, {[this] { return shouldShowPopover_; }, [this](bool v) { setShouldShowPopover(v); }}, isMe,
                                             false, {}, popover));
    popover_ = popover;
    // A click elsewhere closes a popup: the flag follows.
    popover->installEventFilter(this);
    showPopupBelow(*popover, *confirmation_->button());
    QObject::connect(popover, &QObject::destroyed, this, [this, popover] {
        if (popover_ == popover) popover_ = nullptr;
    });
}

bool SourcesSelectionModal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == popover_ && event->type() == QEvent::Hide) setShouldShowPopover(false);
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora::app
