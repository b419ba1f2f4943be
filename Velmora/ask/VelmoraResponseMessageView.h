#pragma once
// One answer in an Ask thread's message list: a loading animation until the
// first event of its stream, then a bubble with "A. " and the answer's text
// (inline Markdown whose citation links open a preview of the cited source),
// and once the answer has ended a row with its age and the regenerate and
// copy actions. While the answer grows it keeps the list at its bottom,
// unless the list is being scrolled.
//
//   AnswerListState list{{[&] { return scrolling; }, [&](bool v) { scrolling = v; }},
//                        {[&] { return atBottom; }, [](bool) {}},
//                        [&] { scrollToBottom(); }};
//   auto* view = new VelmoraResponseMessageView(answer, list, 560, [&](VmTooltipOption o) { ... }, parent);
//
// The view finds the scroll area it is shown in and treats every change of
// its visible area as scrolling (closing an open preview); main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include "Velmora/ask/VelmoraResponseMessage.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/system/Notifications.h"

class QAbstractScrollArea;
class QLabel;

namespace velmora::app {

class VelmoraResponseTextView;
class SourcePopoverImagePreview;
class VmTooltipButtonGroup;
enum class VmTooltipOption;

// What the message list lends each answer view.
struct AnswerListState {
    Binding<bool> userScrollingInProgress; // set here on every change of the visible area
    Binding<bool> scrolledAtBottom;        // only read here
    std::function<void()> scrollToBottom;  // brings the list's bottom element into view
};

class VelmoraResponseMessageView : public QWidget {
public:
    static constexpr double horizontalPadding = 20;
    static constexpr double userScrollingSeconds = 0.2;

    VelmoraResponseMessageView(std::shared_ptr<VelmoraResponseMessage> message, AnswerListState list, double width,
                               std::function<void(VmTooltipOption)> selectAction, QWidget* parent = nullptr);
    ~VelmoraResponseMessageView() override;

    const std::shared_ptr<VelmoraResponseMessage>& message() const { return message_; }
    VelmoraResponseTextView* textView() const { return text_; }
    // The source whose preview is open, and where it points (fractions of the text's size).
    const std::optional<VelmoraResponseSource>& citationSelectedSource() const { return citationSelectedSource_; }
    QPointF citationSourcePointLocation() const { return citationPoint_; }
    // The window holding the preview while one is open.
    QWidget* popover() const { return popover_; }
    bool showsLoading() const;
    bool showsActions() const;

    // Opens the preview of the source cited as `id` (nothing for an unknown id).
    void selectCitation(const QString& id, QPointF unitPoint);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void render();
    void textChanged(const std::string& text);
    void setSelectedSource(std::optional<VelmoraResponseSource> source);
    void watchScrolling();
    void scrolled();

    std::shared_ptr<VelmoraResponseMessage> message_;
    AnswerListState list_;
    double width_;
    std::function<void(VmTooltipOption)> selectAction_;
    QWidget* loading_ = nullptr;
    QWidget* bubble_ = nullptr;
    VelmoraResponseTextView* text_ = nullptr;
    QWidget* actions_ = nullptr;
    QLabel* age_ = nullptr;
    std::optional<VelmoraResponseSource> citationSelectedSource_;
    QPointF citationPoint_;
    QPointer<QWidget> popover_;
    VelmoraNotifications::ObserverToken citationObserver_;
    QPointer<QAbstractScrollArea> scrollArea_;
    std::vector<QMetaObject::Connection> scrollObserver_;
    ClockTimer userScrollingTimer_;
    std::vector<Cancellable> subs_; // last: cancelled first
};

} // namespace velmora::app
