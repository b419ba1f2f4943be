#include "Velmora/meetings/MeetingDeleteModal.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Velmora/meetings/MeetingPageText.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "Velmora/ui/helpers/Animation.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

namespace meeting_delete_modal {
namespace {

constexpr FileId logFile{"Velmora/MeetingDeleteModal"};
constexpr int paddingH = 28;
constexpr int stackSpacing = 10;
constexpr int cornerRadius = 16;
constexpr int iconAbove = 40;
constexpr int buttonsAbove = 30;
constexpr int buttonsBelow = 16;
constexpr int buttonSpacing = 16;
constexpr QSizeF buttonSize{80, 36};
constexpr int loadingSize = 120;

QLabel* text(const QString& value, int size, const char* colour, QWidget* parent) {
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(style::font("MatterSQTrial-Regular", size));
    style::setTextColor(*label, colour);
    return label;
}

} // namespace
} // namespace meeting_delete_modal

std::shared_ptr<MeetingDeleteModal::ViewModel> MeetingDeleteModal::ViewModel::make(std::string meetingId, std::function<void()> onDelete,
                                                                                  ShowMemory showMemory) {
    return std::shared_ptr<ViewModel>(new ViewModel(std::move(meetingId), std::move(onDelete), std::move(showMemory)));
}

void MeetingDeleteModal::ViewModel::deleteMeeting() {
    deletion.send(Deletion::loading());
    // The completion holds the model: the outcome applies even once the sheet has gone.
    deleteMeetingCancellable_ = Cloud::deleteTranscript(meetingId_).callAsync([self = shared_from_this()](Cloud::Request::Result result) {
        if (!result) {
            const cloud::CloudError error = result.error();
            Log::error("failDeleteMeeting",
                       [&] { return "failed to delete meeting " + self->meetingId_ + ": " + error.description(); }, meeting_delete_modal::logFile);
            DispatchQueue::main().async([self, error] { self->deletion.send(Deletion::error(error)); });
            return;
        }
        DispatchQueue::main().async([self] {
            self->deletion.send(Deletion::success());
            if (self->showMemory_) self->showMemory_();
            Telemetry::record(telemetry::Command::meeting_detail_deleted, {});
            if (self->onDelete_) self->onDelete_();
        });
    });
}

MeetingDeleteModal::MeetingDeleteModal(const QString& title, std::shared_ptr<ViewModel> viewModel, std::function<void()> dismiss,
                                       QWidget* parent)
    : QDialog(parent), title_(title), viewModel_(std::move(viewModel)), dismiss_(std::move(dismiss)) {
    setObjectName("meetingDeleteModal");
    setWindowFlag(Qt::FramelessWindowHint);
    style::seeThroughWhereBlending(*this);
    setFixedWidth(sheetWidth);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(meeting_delete_modal::paddingH, 0, meeting_delete_modal::paddingH, 0);
    column_->setSpacing(meeting_delete_modal::stackSpacing);
    render(viewModel_->deletion.value());
    subscriptions_.push_back(viewModel_->deletion.sink(DispatchQueue::main(), [this](const auto& d) { render(d); }));
}

QString MeetingDeleteModal::question() const { return localized("Are you sure you want to delete '%@'?", {title_}); }

void MeetingDeleteModal::render(const ViewModel::Deletion& deletion) {
    using D = ViewModel::Deletion;
    if (deletion.value().index() == shownCase_) return;
    shownCase_ = deletion.value().index();
    // What the last state showed goes at once (out of the tree, deleted later).
    const auto drop = [](QWidget* w) {
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
    };
    while (auto* item = column_->takeAt(0)) {
        if (item->widget()) drop(item->widget());
        if (item->layout()) {
            while (auto* inner = item->layout()->takeAt(0)) {
                if (inner->widget()) drop(inner->widget());
                delete inner;
            }
        }
        delete item;
    }
    if (deletion.is<D::Idle>()) {
        column_->addSpacing(meeting_delete_modal::iconAbove);
        auto* icon = new ImageView(style::image("warning-triangle", {}, devicePixelRatioF()), ImageView::ContentMode::fit, this);
        icon->setTemplateTint(style::color("dark-headings"));
        icon->setFixedSize(style::image("warning-triangle").size());
        column_->addWidget(icon, 0, Qt::AlignLeft);
        auto* q = meeting_delete_modal::text(question(), 18, "dark-headings", this);
        q->setObjectName("deleteQuestion");
        column_->addWidget(q);
        auto* warning = meeting_delete_modal::text(localized("This cannot be undone."), 15, "dark-body", this);
        warning->setObjectName("deleteWarning");
        column_->addWidget(warning);
        column_->addSpacing(meeting_delete_modal::buttonsAbove - meeting_delete_modal::stackSpacing);
        auto* buttons = new QHBoxLayout;
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(meeting_delete_modal::buttonSpacing);
        buttons->addStretch();
        auto* cancel = new VmPillButton(std::nullopt, localized("Cancel"), meeting_delete_modal::buttonSize, [this] {
            if (dismiss_) dismiss_();
        }, VmPillButtonStyle::Primary{}, this);
        cancel->setObjectName("cancelDelete");
        auto* confirm = new VmPillButton(std::nullopt, localized("Delete"), meeting_delete_modal::buttonSize, [this] { viewModel_->deleteMeeting(); },
                                         VmPillButtonStyle::Secondary{}, this);
        confirm->setObjectName("confirmDelete");
        buttons->addWidget(cancel);
        buttons->addWidget(confirm);
        column_->addLayout(buttons);
        column_->addSpacing(meeting_delete_modal::buttonsBelow);
    } else if (deletion.is<D::Loading>() || deletion.is<D::BackgroundLoading>()) {
        auto* loading = new LoadingIndicator(QSizeF(meeting_delete_modal::loadingSize, meeting_delete_modal::loadingSize), this);
        loading->setObjectName("deleteLoading");
        loading->setFixedSize(meeting_delete_modal::loadingSize, meeting_delete_modal::loadingSize);
        column_->addWidget(loading, 0, Qt::AlignCenter);
    } else if (deletion.is<D::Error>()) {
        auto* failed = meeting_delete_modal::text(localized("Something went wrong. Please try again later."), 18, "dark-headings", this);
        failed->setObjectName("deleteError");
        column_->addSpacing(meeting_delete_modal::iconAbove);
        column_->addWidget(failed);
        column_->addSpacing(meeting_delete_modal::iconAbove);
    }
    adjustSize();
}

void MeetingDeleteModal::keyPressEvent(QKeyEvent* event) {
    // Escape closes the sheet whatever it shows, also after a failure.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (dismiss_) dismiss_();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MeetingDeleteModal::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath sheet;
    // Its own window: square where windows do not blend, so no corner shows black.
    const double radius = style::surfaceRadius(meeting_delete_modal::cornerRadius);
    sheet.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(sheet, style::color("neutral-25"));
}

} // namespace velmora::app
