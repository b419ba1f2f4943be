#include "Velmora/meetings/speakers/SpeakersStack.h"

#include <utility>

#include <QPointer>
#include <QVBoxLayout>

#include "Velmora/meetings/ConfirmedSpeakersStack.h"
#include "Velmora/meetings/MeetingViewModel.h"
#include "Velmora/meetings/speakers/UnconfirmedSpeakers.h"
#include "Velmora/ui/helpers/WidgetText.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

SpeakersStack::SpeakersStack(std::shared_ptr<MeetingViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)) {
    setObjectName("speakers");
    setFixedWidth(columnWidth);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(spacing);
    // Given more height than it needs, the column keeps its stacks at the top.
    column_->addStretch();
    QPointer<SpeakersStack> self(this);
    viewModel_->speakers.sink(DispatchQueue::main(), [self](const auto&) {
        if (self) self->render();
    }).store(subs_);
    render();
}

void SpeakersStack::render() {
    bool anyConfirmed = false;
    bool anyToName = false;
    for (const auto& s : viewModel_->speakers.value()) {
        (s.type == MeetingSpeaker::SpeakerType::confirmed ? anyConfirmed : anyToName) = true;
    }
    // Each stack reads the speakers itself; this only decides which are shown.
    if (anyConfirmed && !confirmed_) {
        confirmed_ = new ConfirmedSpeakersStack(viewModel_, this);
        column_->insertWidget(0, confirmed_);
    } else if (!anyConfirmed && confirmed_) {
        widgettext::dropLater(std::exchange(confirmed_, nullptr));
    }
    if (anyToName && !unconfirmed_) {
        unconfirmed_ = new UnconfirmedSpeakersStack(viewModel_, this);
        column_->insertWidget(column_->count() - 1, unconfirmed_);
    } else if (!anyToName && unconfirmed_) {
        widgettext::dropLater(std::exchange(unconfirmed_, nullptr));
    }
}

} // namespace velmora::app
