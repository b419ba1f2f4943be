#include "Velmora/dot/widgets/ZidozerivViews.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

#include "Platform/Pasteboard.h"
#include "Platform/Workspace.h"
#include "Velmora/ask/ReferenceTextFieldViewModel.h"
#include "Velmora/ask/UserMessageWithReferenceView.h"
#include "Velmora/ask/VmReferenceTextField.h"
#include "Velmora/dot/DotPanelContent.h"
#include "Velmora/dot/DotsViewModel.h"
#include "Velmora/dot/PillNotification.h"
#include "Velmora/dot/VEWindow.h"
#include "Velmora/dot/widgets/AnswerViews.h"
#include "Velmora/dot/widgets/PostedKeys.h"
#include "Velmora/permissions/LearnVelmoraManager.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Animation.h"
#include "Velmora/ui/helpers/KeyPress.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"
#include "Zudevoz/accessibility/AXElement.h"

namespace velmora::app {
namespace zidozeriv_views {
namespace {

constexpr double kRadius = 16;
constexpr const char* kPlaceholder = "Ask Velmora To...";

QString trimmed(const std::string& text) { return QString::fromStdString(text).trimmed(); }

// Where the insert's checks on the other application run: it may be slow to answer.
DispatchQueue& insertQueue() {
    static DispatchQueue queue(".ZidozerivInsert");
    return queue;
}

// Whether the focused element of the frontmost application still ends in "##" at its cursor.
bool frontmostHasTrigger() {
    const auto front = platform::Workspace::shared()->frontmostApplication();
    if (!front) return false;
    const auto app = zudevoz::AXElement::application(front->processIdentifier);
    const auto focused = app ? app->focusedUIElement() : std::nullopt;
    return focused && VEWindow::hasZidozerivTrigger(*focused);
}

} // namespace
} // namespace zidozeriv_views

// ---- ZidozerivResponseTextView

ZidozerivResponseTextView::ZidozerivResponseTextView(VmTextFieldQuery prompt, const std::string& text, bool fromHistory,
                                                     ZidozerivAnswerActions actions, QWidget* parent)
    : QWidget(parent) {
    setObjectName(fromHistory ? "historyRow" : "liveRow");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    prompt_ = new UserMessageWithReferenceWidget(prompt, true, this);
    column->addWidget(prompt_);

    auto* bubble = new QWidget(this);
    bubble->setObjectName("bubble");
    auto* inside = new QVBoxLayout(bubble);
    inside->setContentsMargins(24, 24, 24, 24);
    inside->setSpacing(0);
    answer_ = new AnswerText(style::font("MatterSQTrial-Regular", 15), style::color("dark-headings"), bubble);
    answer_->setObjectName("answer");
    inside->addWidget(answer_);
    inside->addSpacing(20);
    if (fromHistory) {
        actions_ = new VmTooltipButtonGroup(
            {{VmTooltipOption::append, actions.insertContent},
             {VmTooltipOption::regenerate, [regenerate = actions.regenerate, prompt] { if (regenerate) regenerate(prompt); }},
             {VmTooltipOption::copyToClipboard, actions.copyToClipboard}},
            12, true, bubble);
        actions_->setObjectName("actions");
        inside->addWidget(actions_, 0, Qt::AlignRight);
    }
    roundedBorder(*bubble, style::color("neutral-25"), style::color("neutral-75"), zidozeriv_views::kRadius);
    auto* indent = new QHBoxLayout;
    indent->setContentsMargins(8, 0, 0, 0);
    indent->addWidget(bubble);
    column->addLayout(indent);
    setText(text);
}

void ZidozerivResponseTextView::setText(const std::string& text) { answer_->setAnswer(zidozeriv_views::trimmed(text)); }

// ---- ZidozerivResponseView

ZidozerivResponseView::ZidozerivResponseView(std::shared_ptr<ZidozerivAiGenerateViewModel> model,
                                             std::function<VmTextFieldQuery()> lastQuery,
                                             std::function<void(const std::string&)> onResponse, ZidozerivAnswerActions actions,
                                             QWidget* parent)
    : QWidget(parent), model_(std::move(model)), lastQuery_(std::move(lastQuery)), onResponse_(std::move(onResponse)),
      actions_(std::move(actions)) {
    setObjectName("responses");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 64);
    outer->setSpacing(16);
    column_ = new QWidget;
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    loading_ = new LoadingIndicator(QSizeF(80, 80), column_);
    loading_->setObjectName("loadingIndicator");
    loading_->setFixedSize(80, 80);
    column->addWidget(loading_, 0, Qt::AlignHCenter);
    auto* bottom = new QWidget(column_);
    bottom->setObjectName("scrollToEnd");
    bottom->setFixedHeight(1);
    column->addWidget(bottom);
    scroll_ = new FittedScrollArea(column_, maxHeight - 64, true, this);
    outer->addWidget(scroll_);

    model_->responseState.sink(DispatchQueue::main(), [this](const AnswerState&) { render(); }).store(subs_);
    model_->streamEnded.sink(DispatchQueue::main(), [this](bool) { render(); }).store(subs_);
    model_->previousResponses.sink(DispatchQueue::main(), [this](const auto&) { render(); }).store(subs_);
}

ZidozerivResponseView::~ZidozerivResponseView() { subs_.clear(); }

void ZidozerivResponseView::render() {
    auto* column = static_cast<QVBoxLayout*>(column_->layout());
    // History rows are kept by id; new ones go before the loading indicator.
    const auto history = model_->previousResponses.value();
    for (const auto& entry : history) {
        if (std::find(historyIds_.begin(), historyIds_.end(), entry.id) != historyIds_.end()) continue;
        auto* row = new ZidozerivResponseTextView(entry.prompt, entry.response, true, actions_, column_);
        column->insertWidget(int(history_.size()), row);
        // Shown now, not on the layout's later turn: the scroll to the end below measures it.
        row->show();
        history_.push_back(row);
        historyIds_.push_back(entry.id);
    }
    const auto state = model_->responseState.value();
    const auto* success = state.get<AnswerState::Success>();
    if (success && onResponse_) onResponse_(success->value);
    loading_->setVisible(state.is<AnswerState::Loading>());
    const bool live = !state.is<AnswerState::Loading>() && !model_->streamEnded.value();
    if (live && !live_) {
        live_ = new ZidozerivResponseTextView(lastQuery_ ? lastQuery_() : VmTextFieldQuery{}, "", false, actions_, column_);
        column->insertWidget(int(history_.size()) + 1, live_);
        live_->show();
    } else if (!live && live_) {
        delete live_;
        live_ = nullptr;
    }
    if (live_) live_->setText(success ? success->value : std::string());
    scroll_->scrollToEnd();
}

// ---- ZidozerivInvokedDotSearchReferenceBarView

ZidozerivInvokedDotSearchReferenceBarView::ZidozerivInvokedDotSearchReferenceBarView(
    QString placeholder, std::shared_ptr<DotsViewModel> dotsViewModel, std::shared_ptr<ReferenceTextFieldViewModel> referenceViewModel,
    bool startWithFocus, Actions actions, QWidget* parent)
    : QWidget(parent), dotsViewModel_(std::move(dotsViewModel)), actions_(std::move(actions)), startWithFocus_(startWithFocus) {
    setObjectName("promptBar");
    setFixedHeight(barHeight);
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(0);

    auto* logo = new ImageView(style::image("velmora", {}, 2), ImageView::ContentMode::fit, this);
    logo->setObjectName("logo");
    logo->setFixedSize(24, 24);
    logo->setContentsMargins(8, 0, 0, 0);
    row->addWidget(logo, 0, Qt::AlignVCenter);

    VmReferenceTextField::Options options;
    options.textColor = style::color("dark-headings");
    options.textColorReference = style::color("light-headings");
    options.caretColor = style::color("dark-headings");
    options.placeholder = std::move(placeholder);
    options.startWithFocus = startWithFocus;
    options.barHeight = 40;
    options.referenceViewModel = std::move(referenceViewModel);
    options.onWindowFocus = actions_.onWindowFocus;
    options.from = SearchReferenceViewModel::From::ws;
    QPointer<ZidozerivInvokedDotSearchReferenceBarView> self(this);
    std::weak_ptr<DotsViewModel> dots = dotsViewModel_;
    options.isReferencePanelOpen = [dots](bool open) {
        // While the search is open, Escape belongs to it, not to the dot.
        if (auto d = dots.lock()) d->disableEscAction.store(open);
    };
    options.onSubmit = [self](const VmTextFieldQuery& query) {
        if (self && VmReferenceTextField::hasContent(query.text) && self->actions_.onSend) self->actions_.onSend(query);
        return true;
    };
    options.onInputChange = [self](const VmTextFieldQuery& query) {
        if (self) self->setQuery(query);
    };
    field_ = new VmReferenceTextField(std::move(options), this);
    field_->setObjectName("field");
    row->addSpacing(4);
    row->addWidget(field_, 1);
    row->addSpacing(4);

    auto* content = new QWidget;
    content->setFixedSize(16 + 8, 16);
    sendIcon_ = new ImageView(style::image("send", {}, 2), ImageView::ContentMode::fit, content);
    sendIcon_->setGeometry(0, 0, 16, 16);
    sendIcon_->setTemplateTint(style::color("dark-headings"));
    send_ = new VmButton(content, nullptr, [self] { if (self) self->send(); });
    send_->setObjectName("send");
    send_->setAccessibleName("Send");
    send_->onHoverChanged = [self](bool hovered) {
        if (self) self->sendIcon_->setTemplateTint(style::color(hovered ? "crimson" : "dark-headings"));
    };
    row->addWidget(send_, 0, Qt::AlignVCenter);
    installCommands(true);
}

void ZidozerivInvokedDotSearchReferenceBarView::setQuery(const VmTextFieldQuery& query) {
    query_ = query;
    installCommands(!VmReferenceTextField::hasContent(query_.text));
}

void ZidozerivInvokedDotSearchReferenceBarView::installCommands(bool installed) {
    if (installed == !commands_.empty()) return;
    for (auto* command : commands_) delete command;
    commands_.clear();
    if (!installed) return;
    QPointer<ZidozerivInvokedDotSearchReferenceBarView> self(this);
    commands_.push_back(new HandleKeyPress(Qt::Key_Escape, Qt::NoModifier, [self] { if (self) self->field_->resetInputText(); }, this));
    commands_.push_back(new HandleKeyPress(Qt::Key_Return, Qt::ControlModifier, [self] {
        if (self && self->actions_.onCmdReturn) self->actions_.onCmdReturn();
    }, this));
    commands_.push_back(new HandleKeyPress(QChar('R'), Qt::ControlModifier, [self] {
        if (self && self->actions_.onCmdR) self->actions_.onCmdR(self->query_);
    }, this));
    commands_.push_back(new HandleKeyPress(QChar('C'), Qt::ControlModifier | Qt::ShiftModifier, [self] {
        if (self && self->actions_.onCmdShiftC) self->actions_.onCmdShiftC();
    }, this));
    // Made while the bar may already be on screen: a hidden control's shortcut is not live.
    for (auto* command : commands_) {
        command->setFixedSize(0, 0);
        command->show();
    }
}

void ZidozerivInvokedDotSearchReferenceBarView::send() {
    if (!VmReferenceTextField::hasContent(query_.text)) return;
    if (actions_.onSend) actions_.onSend(query_);
    field_->resetInputText();
}

void ZidozerivInvokedDotSearchReferenceBarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!startWithFocus_ || askedForKeyboard_) return;
    askedForKeyboard_ = true;
    // The field starts with the focus: a dot panel must take the keyboard for it.
    if (auto* host = dynamic_cast<DotPanelHost*>(window())) host->setContentWantsKeyboard(true);
}

void ZidozerivInvokedDotSearchReferenceBarView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    field_->setBarHovered(true);
}

void ZidozerivInvokedDotSearchReferenceBarView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    field_->setBarHovered(false);
}

void ZidozerivInvokedDotSearchReferenceBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const auto shape = painting::roundedRect(box, zidozeriv_views::kRadius);
    painter.fillPath(shape, Qt::white);
    QPen pen(style::color("neutral-75"), 1);
    painter.setPen(pen);
    painter.drawPath(shape);
}

// ---- ZidozerivAiGenerateWidget

ZidozerivAiGenerateWidget::ZidozerivAiGenerateWidget(std::shared_ptr<DotsViewModel> dotsViewModel, const CardWidgetActions& actions,
                                                     QWidget* parent)
    : CardPage(QString(zidozeriv_views::kPlaceholder), nullptr,
               {actions.onBack, [this] { close(); }, actions.onExpand, actions.size}, parent),
      dotsViewModel_(std::move(dotsViewModel)), model_(ZidozerivAiGenerateViewModel::make(dotsViewModel_->bundleIdentifier)),
      referenceViewModel_(std::make_shared<ReferenceTextFieldViewModel>()), onClose_(actions.onClose) {
    setObjectName("zidozerivAiGenerate");
    body()->setSpacing(0);
    idle_ = new Text(QString::fromUtf8(emptyTextPlaceholder), this);
    idle_->setObjectName("idle");
    idle_->setWordWrap(true);
    idle_->setFont(style::font("MatterSQTrial-Regular", 18));
    idle_->setLineSpacing(12);
    style::setTextColor(*idle_, "dark-body");
    idle_->setContentsMargins(24, 0, 24, 60);
    idle_->setMinimumHeight(300 + 60);
    idle_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    body()->addWidget(idle_);

    QPointer<ZidozerivAiGenerateWidget> self(this);
    ZidozerivAnswerActions answerActions{[self] { if (self) self->insert(); }, [self] { if (self) self->copy(); },
                                         [self](const VmTextFieldQuery& q) { if (self) self->regenerate(q); }};
    responses_ = new ZidozerivResponseView(
        model_, [self] { return self ? self->lastQuery_ : VmTextFieldQuery{}; },
        [self](const std::string& text) { if (self) self->response_ = text; }, answerActions, this);
    body()->addWidget(responses_);

    ZidozerivInvokedDotSearchReferenceBarView::Actions barActions;
    barActions.onSend = [self](const VmTextFieldQuery& q) { if (self) self->send(q); };
    barActions.onWindowFocus = [self](QWidget* window) { if (self) self->focusedWindow_ = window; };
    barActions.onCmdReturn = [self] { if (self) self->insert(); };
    // Command-R regenerates the prompt last sent, not the empty bar's.
    barActions.onCmdR = [self](const VmTextFieldQuery&) { if (self) self->regenerate(self->lastQuery_); };
    barActions.onCmdShiftC = [self] { if (self) self->copy(); };
    // The bar floats over the bottom of the answer area, which keeps room for it.
    bar_ = new ZidozerivInvokedDotSearchReferenceBarView(QString(zidozeriv_views::kPlaceholder), dotsViewModel_, referenceViewModel_, true,
                                                         std::move(barActions), this);

    model_->responseState.sink(DispatchQueue::main(), [this](const AnswerState&) { render(); }).store(subs_);
    dotsViewModel_->invokedCardState
        .sink(DispatchQueue::main(), [this](InvokedCardState state) {
            if (state == InvokedCardState::dot) resignKey();
        })
        .store(subs_);
    LearnVelmoraManager::shared().markTutorialCompleted(LearnVelmoraTutorial::Name::hash_hash);
}

ZidozerivAiGenerateWidget::~ZidozerivAiGenerateWidget() { subs_.clear(); }

void ZidozerivAiGenerateWidget::resizeEvent(QResizeEvent* event) {
    CardPage::resizeEvent(event);
    bar_->setGeometry(0, height() - bar_->height(), width(), bar_->height());
    bar_->raise();
}

void ZidozerivAiGenerateWidget::render() {
    const auto state = model_->responseState.value();
    idle_->setVisible(state.is<AnswerState::Idle>());
    responses_->setVisible(state.is<AnswerState::Loading>() || state.is<AnswerState::Success>());
}

void ZidozerivAiGenerateWidget::resignKey() {
    if (auto* host = dynamic_cast<DotPanelHost*>(window())) host->setContentWantsKeyboard(false);
    if (auto* focused = focusWidget()) focused->clearFocus();
}

void ZidozerivAiGenerateWidget::send(const VmTextFieldQuery& query) {
    model_->generate(query, false, true);
    lastQuery_ = query;
}

void ZidozerivAiGenerateWidget::regenerate(const VmTextFieldQuery& query) {
    lastQuery_ = query;
    model_->generate(query, true, false);
    Telemetry::recordV2(telemetry::Command::velmora_dot_ws_response_regenerated, {});
}

void ZidozerivAiGenerateWidget::copy() {
    NSPasteboard::copy(*platform::Pasteboard::general(), response_);
    Telemetry::recordV2(telemetry::Command::velmora_dot_ws_response_copied, {});
}

void ZidozerivAiGenerateWidget::close() {
    resignKey();
    if (onClose_) onClose_();
}

void ZidozerivAiGenerateWidget::insert() {
    Telemetry::record(telemetry::Command::velmora_dot_ws_response_inserted,
                      {{telemetry::MDKeys::app, JSON(telemetryApplicationName(dotsViewModel_->bundleIdentifier))}});
    resignKey();
    dotsViewModel_->setInvokedCardState(InvokedCardState::dot, telemetry::MDValues::na);
    const std::string answer = response_;
    if (zidozeriv_views::trimmed(answer).isEmpty()) return;
    auto pasteboard = platform::Pasteboard::general();
    // Every item and type goes back afterwards, unless the paste was replaced meanwhile.
    std::vector<platform::PasteboardItem> saved;
    for (const auto& item : pasteboard->items()) saved.push_back(NSPasteboard::copyItem(item));
    NSPasteboard::copy(*pasteboard, answer);
    const int ours = pasteboard->changeCount();
    // The "##" that opened the card goes first, when it is still at the cursor.
    zidozeriv_views::insertQueue().async([pasteboard, saved = std::move(saved), ours] {
        const bool trigger = zidozeriv_views::frontmostHasTrigger();
        DispatchQueue::main().async([pasteboard, saved, ours, trigger] {
            if (trigger) {
                simulatePress(KeyCodes::DELETE);
                simulatePress(KeyCodes::DELETE);
            }
            ClockTimer::after(insertPause, DispatchQueue::main(), [pasteboard, saved, ours] {
                postedKeys::commandPress(KeyCodes::V);
                ClockTimer::after(insertPause, DispatchQueue::main(), [pasteboard, saved, ours] {
                    if (saved.empty() || pasteboard->changeCount() != ours) return;
                    pasteboard->writeItems(saved);
                });
            });
        });
    });
}

} // namespace velmora::app
