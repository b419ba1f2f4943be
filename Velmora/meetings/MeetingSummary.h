#pragma once
// The summary section of the meeting page: "Summary" with a copy button
// while the plain text exists, then each item's title over its content, the
// content's speaker labels replaced by the speakers' names.
#include <memory>

#include <QWidget>

#include "Velmora/meetings/MeetingViewModel.h"
#include "VelmoraKit/core/Cancellable.h"

class QHBoxLayout;
class QVBoxLayout;

namespace velmora::app {

class VmTooltipButtonGroup;

class MeetingSummary : public QWidget {
public:
    explicit MeetingSummary(std::shared_ptr<MeetingViewModel> viewModel, QWidget* parent = nullptr);
    VmTooltipButtonGroup* copyButton() const { return copy_; }
    QWidget* items() const { return items_; }

private:
    void renderSummary();
    void renderText(const std::optional<std::string>& text);

    std::shared_ptr<MeetingViewModel> viewModel_;
    QHBoxLayout* header_ = nullptr;
    VmTooltipButtonGroup* copy_ = nullptr;
    QWidget* items_ = nullptr;
    std::optional<std::string> summaryText_;
    std::vector<Cancellable> subscriptions_;
};

} // namespace velmora::app
