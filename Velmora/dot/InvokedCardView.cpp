#include "Velmora/dot/InvokedCardView.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QPointer>
#include <QVariantAnimation>

#include "Velmora/dot/DotsViewModel.h"
#include "Velmora/dot/InvokedHomeView.h"
#include "Velmora/dot/MemoryWidget.h"
#include "Velmora/dot/transcription/TranscriptionWidgetRecordingView.h"
#include "Velmora/dot/widgets/DotAIWidgets.h"
#include "Velmora/dot/widgets/MeetingNotesWidget.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "Velmora/ui/controls/Activity.h"
#include "Velmora/ui/controls/VmEverywhereHeaderView.h"
#include "Velmora/ui/helpers/GradientAnimation.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {
namespace invoked_card_view {
namespace {

using Kind = InvokedCardWidget::Kind;
using telemetry::Command;
using telemetry::MDKeys;
using telemetry::MDValues;

constexpr double kCornerRadius = 18;
// The notes page's input bar: as high as the query bar.
constexpr double kInputBarHeight = 56;

// A widget whose payload is missing shows the home page.
bool showsHome(const InvokedCardWidget& widget) {
    switch (widget.kind()) {
    case Kind::home: return true;
    case Kind::highlighter: return widget.optionVM() == nullptr;
    case Kind::meetingNotes: return widget.recordingSession() == nullptr;
    default: return false;
    }
}

int naturalHeight(QWidget& view, int width) {
    int h = view.hasHeightForWidth() ? view.heightForWidth(width) : -1;
    if (h < 0) h = view.sizeHint().height();
    return std::clamp(h, view.minimumHeight(), view.maximumHeight());
}

// Keeps the shown widget at its own height as its content changes.
class LayoutWatcher : public QObject {
public:
    LayoutWatcher(QWidget& view, std::function<void()> onChange) : QObject(&view), onChange_(std::move(onChange)) {
        view.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest && onChange_) onChange_();
        return false;
    }

private:
    std::function<void()> onChange_;
};

} // namespace
} // namespace invoked_card_view

InvokedCardView::InvokedCardView(std::shared_ptr<DotsViewModel> dotsViewModel, QWidget* parent)
    : QWidget(parent), model_(std::move(dotsViewModel)) {
    setObjectName("card");
    setAttribute(Qt::WA_TranslucentBackground);
    column_ = new QWidget;
    column_->setObjectName("column");
    frame_ = new GradientAnimationView(column_, border, style::surfaceRadius(invoked_card_view::kCornerRadius), style::color("neutral-50"),
                                       false, false, this);
    style::whenBlendingChanges(*this, [this] { frame_->setCornerRadius(style::surfaceRadius(invoked_card_view::kCornerRadius)); });
    resize_ = new QVariantAnimation(this);
    Activity::configure(*resize_);
    connect(resize_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // Closing, the spring carries a tall card past its bare edge and below nothing.
        const QSize size = v.toSizeF().toSize().expandedTo(QSize(0, 0));
        if (size == this->size()) return;
        setFixedSize(size);
        if (onSizeChanged) onSizeChanged();
    });
    setFixedSize(targetSize());

    model_->invokedCardWidgetType
        .sink(DispatchQueue::main(), [this](const InvokedCardWidget& widget) {
            rebuild();
            Activity::animateOnMain([self = QPointer<InvokedCardView>(this), widget] {
                if (self) self->updateContentHeight(widget);
            });
        })
        .store(subs_);
    model_->isInvokedCardExpanded
        .sink(DispatchQueue::main(),
              [this](bool) {
                  // The widget's header shows the new state.
                  if (widgetView_) {
                      for (auto* child : widgetView_->findChildren<QWidget*>()) {
                        if (auto* expand = dynamic_cast<InvokedCardExpandButton*>(child)) expand->refresh();
                    }
                  }
                  resizeTo(targetSize());
              })
        .store(subs_);
}

InvokedCardView::~InvokedCardView() {
    subs_.clear();
}

std::string InvokedCardView::shownKey(const InvokedCardWidget& widget) {
    return std::string(invoked_card_view::showsHome(widget) ? InvokedCardWidget(invoked_card_view::Kind::home).key() : widget.key());
}

QSize InvokedCardView::targetSize() const {
    if (!showing_) return {2 * border, 2 * border};
    const double height = std::min(maximumColumnHeight, contentHeight_);
    return {int(std::lround(model_->cardWidth())) + 2 * border, int(std::lround(height)) + 2 * border};
}

void InvokedCardView::setShowing(bool showing) {
    if (showing == showing_) return;
    showing_ = showing;
    rebuild();
    resizeTo(targetSize());
}

Binding<QSizeF> InvokedCardView::sizeBinding(const std::string& key) {
    QPointer<InvokedCardView> self(this);
    return {[self, key] {
                if (!self) return QSizeF(0, 0);
                const auto it = self->frameSizes_.find(key);
                return it == self->frameSizes_.end() ? QSizeF(0, 0) : it->second;
            },
            [self, key](QSizeF size) {
                if (!self) return;
                self->frameSizes_[key] = size;
                // The widget current when the change is applied decides the height.
                Activity::animateOnMain([self] {
                    if (self) self->updateContentHeight(self->model_->invokedCardWidgetType.value());
                });
            }};
}

void InvokedCardView::updateContentHeight(const InvokedCardWidget& widget) {
    const auto it = frameSizes_.find(shownKey(widget));
    contentHeight_ = (it == frameSizes_.end() ? 0 : it->second.height()) + 2 * padding;
    resizeTo(targetSize());
}

void InvokedCardView::resizeTo(QSize size) {
    if (resize_->endValue().toSizeF().toSize() == size && resize_->state() == QAbstractAnimation::Running) return;
    if (size == this->size() && resize_->state() != QAbstractAnimation::Running) return;
    Activity::run(*resize_, QSizeF(this->size()), QSizeF(size));
    if (!Activity::animationsEnabled() && this->size() != size) {
        setFixedSize(size);
        if (onSizeChanged) onSizeChanged();
    }
}

void InvokedCardView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    frame_->setGeometry(rect());
    placeWidget();
}

void InvokedCardView::rebuild() {
    const InvokedCardWidget widget = model_->invokedCardWidgetType.value();
    const bool same = widgetView_ && showing_ && widget == shownWidget_ && shownKey(widget) == shownKey(shownWidget_);
    if (same) return;
    delete widgetView_;
    widgetView_ = nullptr;
    if (!showing_) return;
    shownWidget_ = widget;
    widgetView_ = makeView(widget);
    widgetView_->setParent(column_);
    new invoked_card_view::LayoutWatcher(*widgetView_, [this] { placeWidget(); });
    placeWidget();
    widgetView_->show();
}

void InvokedCardView::placeWidget() {
    if (!widgetView_) return;
    // The page takes the full card width; the home page reaches a little further.
    const int overhang = dynamic_cast<InvokedHomeView*>(widgetView_) ? InvokedHomeView::overhang : 0;
    const int width = int(std::lround(model_->cardWidth())) - 2 * padding + 2 * overhang;
    const int height = invoked_card_view::naturalHeight(*widgetView_, width);
    // Aligned to the column's bottom: while the card grows, its top shows last.
    const int y = column_->height() - padding - height;
    widgetView_->setGeometry(padding - overhang, y, width, height);
}

QWidget* InvokedCardView::makeView(const InvokedCardWidget& widget) {
    QPointer<InvokedCardView> self(this);
    auto back = [self](telemetry::MDValues source) {
        return [self, source] {
            if (self) self->back(source);
        };
    };
    auto close = [self](telemetry::MDValues source) {
        return [self, source] {
            if (self) self->close(source);
        };
    };
    auto expand = [self] {
        if (self) self->toggleExpanded();
    };
    auto actions = [&](telemetry::MDValues source, bool expandable) {
        return CardWidgetActions{back(source), close(source), expandable ? std::function<void()>(expand) : nullptr,
                                 sizeBinding(std::string(widget.key()))};
    };
    auto& recorder = AudioRecorderManager::shared();
    if (invoked_card_view::showsHome(widget)) {
        return new InvokedHomeView(model_, recorder, close(telemetry::MDValues::velmora_dot_card), sizeBinding("home"));
    }
    switch (widget.kind()) {
    case invoked_card_view::Kind::transcribeOnGoing:
        return new TranscriptionStartedWidget(actions(telemetry::MDValues::transcribe, false), recorder,
                                              [model = std::weak_ptr<DotsViewModel>(model_)](const std::shared_ptr<RecordingSession>& session) {
                                                  if (auto m = model.lock()) m->setInvokedCardWidget(InvokedCardWidget::meetingNotes(session));
                                              });
    case invoked_card_view::Kind::summarizeContent:
        return new SummarizeWidget(std::make_shared<SummarizerViewModel>(), actions(telemetry::MDValues::summarize, true));
    case invoked_card_view::Kind::memory:
        return new MemoryWidget(std::make_shared<MemoryViewModel>(MemoryNavigationViewModel::Page::all, true),
                                actions(telemetry::MDValues::memory, false));
    case invoked_card_view::Kind::turnOff:
        return new TurnOffInvokedWidget(model_, actions(telemetry::MDValues::hide, false));
    case invoked_card_view::Kind::meetingNotes:
        return new MeetingNotesWidget(widget.recordingSession(), back(telemetry::MDValues::unknown), close(telemetry::MDValues::unknown),
                                      invoked_card_view::kInputBarHeight, sizeBinding(std::string(widget.key())));
    case invoked_card_view::Kind::highlighterOptions:
        return new TextSelectionWidget(model_, actions(telemetry::MDValues::highlighter, false));
    case invoked_card_view::Kind::highlighter: {
        auto a = actions(telemetry::MDValues::highlighter, true);
        a.onBack = [self] {
            if (self) self->backToHighlighterOptions();
        };
        return new HighlighterView(widget.optionVM(), a);
    }
    case invoked_card_view::Kind::zidozerivAiGenerate:
        return new ZidozerivAiGenerateWidget(model_, actions(telemetry::MDValues::zidozeriv, true));
    case invoked_card_view::Kind::home:
        break;
    }
    return new InvokedHomeView(model_, recorder, close(telemetry::MDValues::velmora_dot_card), sizeBinding("home"));
}

void InvokedCardView::back(telemetry::MDValues source) {
    if (source != telemetry::MDValues::unknown) {
        Telemetry::recordV2(telemetry::Command::velmora_dot_back_button_clicked, {{telemetry::MDKeys::source, source}});
    }
    if (model_->invokedCardWidgetType.value() == InvokedCardWidget(invoked_card_view::Kind::home)) return;
    model_->setInvokedCardWidget(invoked_card_view::Kind::home);
}

void InvokedCardView::close(telemetry::MDValues source) {
    if (source != telemetry::MDValues::unknown) {
        Telemetry::recordV2(telemetry::Command::velmora_dot_card_closed, {{telemetry::MDKeys::source, source}});
    }
    model_->setInvokedCardState(InvokedCardState::dot, telemetry::MDValues::na);
    if (model_->invokedCardWidgetType.value() == InvokedCardWidget(invoked_card_view::Kind::home)) return;
    model_->setInvokedCardWidget(invoked_card_view::Kind::home);
}

void InvokedCardView::backToHighlighterOptions() {
    Telemetry::recordV2(telemetry::Command::velmora_dot_back_button_clicked, {{telemetry::MDKeys::source, telemetry::MDValues::highlighter}});
    if (model_->invokedCardWidgetType.value() == InvokedCardWidget(invoked_card_view::Kind::highlighterOptions)) return;
    model_->setInvokedCardWidget(invoked_card_view::Kind::highlighterOptions);
}

void InvokedCardView::toggleExpanded() {
    const bool expanded = model_->isInvokedCardExpanded.value();
    model_->setInvokedCardExpanded(!expanded);
    // The change is applied later: the value read now is still the old one.
    if (!model_->isInvokedCardExpanded.value()) model_->recordCardExpanded();
}

} // namespace velmora::app
