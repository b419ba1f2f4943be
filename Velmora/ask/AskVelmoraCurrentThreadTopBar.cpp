#include "Velmora/ask/AskVelmoraCurrentThreadTopBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Velmora/ask/AskPageShared.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {
namespace ask_velmora_current_thread_top_bar {
namespace {

using ask::localized;

constexpr int kItemSpacing = 18;
constexpr int kLineSpacing = 5;
constexpr int kTitleSize = 18;
constexpr int kTitleHeight = 28;
constexpr QSizeF kShareSize{140, 32};


QLabel* ownerLineLabel(QWidget* parent) { return ask::plainLabel({}, "MatterSQTrial-Regular", 13, "dark-body", parent); }

} // namespace
} // namespace ask_velmora_current_thread_top_bar

AskVelmoraCurrentThreadTopBar::AskVelmoraCurrentThreadTopBar(AskVelmoraThreadPtr thread, AskVelmoraThreadPartialPtr partial, bool threadsVisible,
                                                             Binding<bool> /*displaySourceSelectionModal*/, Binding<bool> displayShareModal,
                                                             QWidget* parent)
    : QWidget(parent), thread_(std::move(thread)), partial_(std::move(partial)), displayShareModal_(std::move(displayShareModal)) {
    setObjectName(QStringLiteral("threadTopBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const bool isMe = thread_ && thread_->owner.isMe;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, threadsVisible ? topPaddingWithList : 0, 0, bottomPadding);
    row->setSpacing(ask_velmora_current_thread_top_bar::kItemSpacing);

    auto* titleBlock = new QWidget(this);
    titleBlock->setObjectName(QStringLiteral("partialTitle"));
    auto* lines = new QVBoxLayout(titleBlock);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(ask_velmora_current_thread_top_bar::kLineSpacing);
    VmTextFieldOptions o;
    o.text = {[p = partial_] { return p ? QString::fromStdString(p->title.value()) : QString(); },
              [p = partial_](QString t) {
                  if (p && p->title.value() != t.toStdString()) p->title.send(t.toStdString());
              }};
    o.foregroundColor = style::color("dark-headings");
    o.font = style::font("MatterSQTrial-Regular", ask_velmora_current_thread_top_bar::kTitleSize);
    o.textSelectionColor = style::color("plum-50");
    o.caretColor = style::color("plum-50");
    o.placeholder = ask::localized("Untitled");
    o.placeholderColor = style::color("dark-body");
    o.canEdit = isMe;
    o.isFocused = {[] { return false; }, [](bool) {}};
    o.onSubmit = [] { Telemetry::record(telemetry::Command::thread_renamed); };
    title_ = new VmTextField(std::move(o), titleBlock);
    title_->setObjectName(QStringLiteral("threadTitle"));
    title_->setFixedHeight(ask_velmora_current_thread_top_bar::kTitleHeight);
    lines->addWidget(title_);

    auto* ownerLine = new QHBoxLayout;
    ownerLine->setContentsMargins(0, 0, 0, 0);
    ownerLine->setSpacing(style::defaultSpacing);
    age_ = ask_velmora_current_thread_top_bar::ownerLineLabel(titleBlock);
    age_->setObjectName(QStringLiteral("threadAge"));
    ownerLine->addWidget(age_);
    if (thread_ && !isMe) {
        auto* bar = ask_velmora_current_thread_top_bar::ownerLineLabel(titleBlock);
        bar->setText(QStringLiteral("|"));
        ownerLine->addWidget(bar);
        owner_ = ask_velmora_current_thread_top_bar::ownerLineLabel(titleBlock);
        owner_->setObjectName(QStringLiteral("threadOwner"));
        owner_->setText(ask::localized("Owned by ") + QString::fromStdString(thread_->owner.name));
        ownerLine->addWidget(owner_);
    }
    ownerLine->addStretch();
    lines->addLayout(ownerLine);
    row->addWidget(titleBlock, 1);

    if (isMe) {
        share_ = new VmPillButton(style::image("people"), ask::localized("Share Thread"), ask_velmora_current_thread_top_bar::kShareSize,
                                  [this] {
                                      Telemetry::record(telemetry::Command::threads_collaborator_clicked);
                                      if (displayShareModal_.set) displayShareModal_.set(true);
                                  },
                                  VmPillButtonStyle::Primary{}, this);
        share_->setObjectName(QStringLiteral("shareThread"));
        share_->setAccessibleName(ask::localized("Share Thread"));
        row->addWidget(share_);
    }

    if (partial_) {
        subs_.push_back(partial_->title.sink(DispatchQueue::main(), [this](const std::string& t) {
            if (title_->field()->text() != QString::fromStdString(t)) title_->refresh();
        }));
        subs_.push_back(partial_->updatedAt.sink(DispatchQueue::main(), [this](const QDateTime&) { refreshAge(); }));
    }
    refreshAge();
}

void AskVelmoraCurrentThreadTopBar::setThreadsVisible(bool threadsVisible) {
    layout()->setContentsMargins(0, threadsVisible ? topPaddingWithList : 0, 0, bottomPadding);
}

void AskVelmoraCurrentThreadTopBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshAge();
}

void AskVelmoraCurrentThreadTopBar::refreshAge() {
    age_->setText(partial_ ? QString::fromStdString(elapsedTimeSinceCreated(partial_->updatedAt.value(), clockNow())) : QString());
}

} // namespace velmora::app
