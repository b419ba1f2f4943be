#include "Velmora/dot/widgets/HighlighterViews.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QShowEvent>

#include "Platform/Pasteboard.h"
#include "Velmora/dot/DotsViewModel.h"
#include "Velmora/dot/widgets/AnswerViews.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/KeyEvents.h"

namespace velmora::app {
namespace {

constexpr const char* kTitle = "AI Highlighter";
constexpr const char* kHint = "Select text in any application to open AI Highlighter.";
constexpr const char* kFailure = "Failed to fetch text selection result. ";
// The list and the answer stay inside the card's greatest height.
constexpr int kListMaxHeight = 420;
constexpr int kAnswerMaxHeight = 440;
constexpr double kRowRadius = 16;
constexpr int kOptionIconSize = 20;

void recordOperation(telemetry::Command command, const std::string& operation) {
    Telemetry::record(command, {{telemetry::MDKeys::operation, JSON(operation)}});
}

} // namespace

QString localized(const char* key) { return LocalizedStrings::lookup("Localizable", key, {}, key); }

// ---- BlackOptionRowButton

BlackOptionRowButton::BlackOptionRowButton(const QUrl& iconUrl, const QString& title, std::function<void()> action, QWidget* parent)
    : VelmoraButton(parent) {
    setFixedHeight(rowHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    auto* row = contentLayout();
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(0);
    row->addSpacing(8);
    if (!iconUrl.isEmpty()) {
        icon_ = new OperationIcon(iconUrl, kOptionIconSize, style::color("oink"), this);
        row->addWidget(icon_, 0, Qt::AlignVCenter);
    } else {
        // No picture, but its room: the titles of a list line up.
        row->addSpacing(kOptionIconSize);
    }
    row->addSpacing(8);
    title_ = new ElidedText(title, this);
    title_->setObjectName("title");
    title_->setFont(style::font("MatterSQTrial-Regular", 13));
    style::setTextColor(*title_, "light-headings");
    row->addWidget(title_, 1, Qt::AlignVCenter);
    style::markKeyboardFocus(*this, kRowRadius);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

QColor BlackOptionRowButton::fill() const { return style::color(hovered_ ? "links" : "woodsmoke"); }

void BlackOptionRowButton::enterEvent(QEnterEvent* event) {
    VelmoraButton::enterEvent(event);
    hovered_ = true;
    update();
}

void BlackOptionRowButton::leaveEvent(QEvent* event) {
    VelmoraButton::leaveEvent(event);
    hovered_ = false;
    update();
}

void BlackOptionRowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRowRadius, kRowRadius);
    painter.fillPath(path, fill());
}

// ---- TextSelectionWidget

TextSelectionWidget::TextSelectionWidget(std::shared_ptr<DotsViewModel> dotsViewModel, const CardWidgetActions& actions,
                                         QWidget* parent)
    : CardPage(QString(kTitle), nullptr, {actions.onBack, actions.onClose, nullptr, actions.size}, parent),
      dotsViewModel_(std::move(dotsViewModel)), viewModel_(TextSelectionViewModel::make(dotsViewModel_->bundleIdentifier)) {
    setObjectName("highlighterOptions");
    body()->setSpacing(0);
    auto* hint = new Text(localized(kHint), this);
    hint->setObjectName("hint");
    hint->setWordWrap(true);
    hint->setFont(style::font("MatterSQTrial-Regular", 13));
    hint->setLineSpacing(12);
    style::setTextColor(*hint, "dark-body");
    hint->setContentsMargins(4, 0, 0, 15);
    body()->addWidget(hint);

    list_ = new QWidget;
    list_->setObjectName("resultView");
    auto* column = new QVBoxLayout(list_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    scroll_ = new FittedScrollArea(list_, kListMaxHeight, false, this);
    body()->addWidget(scroll_);
    body()->addStretch();

    // Each delivery shows the model's current state, whichever order deliveries come in.
    viewModel_->options.sink(DispatchQueue::main(), [this](const TextSelectionViewModel::OptionsState&) { render(viewModel_->options.value()); })
        .store(subs_);
}

TextSelectionWidget::~TextSelectionWidget() { subs_.clear(); }

void TextSelectionWidget::render(const TextSelectionViewModel::OptionsState& state) {
    auto* column = static_cast<QVBoxLayout*>(list_->layout());
    while (auto* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    rows_.clear();
    using S = TextSelectionViewModel::OptionsState;
    if (const auto* error = state.get<S::Error>()) {
        std::optional<cloud::CloudError> cloudError;
        if (error->error) cloudError = error->error->cloudError;
        column->addWidget(new VmGenericErrorMessageView(cloudError, list_));
    } else if (const auto* loaded = state.get<S::Success>()) {
        for (const auto& option : loaded->value) {
            auto* row = new BlackOptionRowButton(option.icon, QString::fromStdString(option.label),
                                                 [this, option] { pick(option); }, list_);
            row->setObjectName(QString::fromStdString(option.command));
            column->addWidget(row);
            rows_.push_back(row);
        }
        scroll_->scrollToTop();
    } else {
        column->addWidget(new WSTextLoadingView(list_));
    }
    column->addStretch();
    list_->updateGeometry();
}

void TextSelectionWidget::pick(const TextSelectionOption& option) {
    auto model = std::make_shared<TextSelectionOptionViewModel>(option, viewModel_->bundleIdentifier);
    const auto next = InvokedCardWidget::highlighter(model);
    if (!(dotsViewModel_->invokedCardWidgetType.value() == next)) dotsViewModel_->setInvokedCardWidget(next);
    recordOperation(telemetry::Command::velmora_dot_highlighter_operation_ran, option.command);
}

// ---- TextSelectionResultView

TextSelectionResultView::TextSelectionResultView(std::shared_ptr<TextSelectionOptionViewModel> optionViewModel, QWidget* parent)
    : QWidget(parent), model_(std::move(optionViewModel)) {
    setObjectName("result");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);


    loading_ = new WSTextLoadingView(content);
    column->addWidget(loading_);

    errorBox_ = new QWidget(content);
    auto* errorColumn = new QVBoxLayout(errorBox_);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    error_ = new Text(QString(), errorBox_);
    error_->setObjectName("error");
    error_->setWordWrap(true);
    error_->setTextFormat(Qt::PlainText);
    error_->setAlignment(Qt::AlignCenter);
    error_->setFont(style::font("MatterSQTrial-Regular", 15));
    style::setTextColor(*error_, "dark-headings");
    errorColumn->addWidget(error_, 0, Qt::AlignCenter);
    column->addWidget(errorBox_);

    answer_ = new AnswerText(style::font("MatterSQTrial-Regular", 15), style::color("dark-headings"), content);
    answer_->setObjectName("answer");
    column->addWidget(answer_);
    column->addSpacing(8);

    QPointer<TextSelectionResultView> self(this);
    actions_ = new VmTooltipButtonGroup({{VmTooltipOption::regenerate, [self] { if (self) self->regenerate(); }},
                                         {VmTooltipOption::copyToClipboard, [self] { if (self) self->copy(); }}},
                                        12, true, content);
    actions_->setObjectName("actions");
    column->addWidget(actions_, 0, Qt::AlignRight);

    QVBoxLayout* cardColumn = nullptr;
    auto* card = answerCard(cardColumn, 16, this);
    // The operation's icon and label stay in view above the answer as it scrolls.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 16);
    header->setSpacing(8);
    if (!model_->option.icon.isEmpty()) header->addWidget(new OperationIcon(model_->option.icon, 16, style::color("links"), card));
    auto* label = new Text(QString::fromStdString(model_->option.label), card);
    label->setObjectName("label");
    label->setFont(style::font("MatterSQTrial-Regular", 15));
    label->setLineSpacing(12);
    style::setTextColor(*label, "dark-headings");
    header->addWidget(label, 1);
    cardColumn->addLayout(header);
    scroll_ = new FittedScrollArea(content, kAnswerMaxHeight, false, card);
    cardColumn->addWidget(scroll_);
    outer->addWidget(card);
    outer->addStretch();

    model_->responseState.sink(DispatchQueue::main(), [this](const AnswerState&) { render(); }).store(subs_);
    model_->isFullResponse.sink(DispatchQueue::main(), [this](bool) { render(); }).store(subs_);
}

TextSelectionResultView::~TextSelectionResultView() { subs_.clear(); }

void TextSelectionResultView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each appearance takes the selection anew and runs; the window coming
    // back from the desktop (a spontaneous show) is no new appearance.
    if (event->spontaneous()) return;
    model_->run(false);
}

void TextSelectionResultView::render() {
    const auto state = model_->responseState.value();
    const auto* success = state.get<AnswerState::Success>();
    const auto* failure = state.get<AnswerState::Error>();
    loading_->setVisible(!success && !failure);
    errorBox_->setVisible(failure != nullptr);
    if (failure) error_->setText(localized(kFailure) + QString::fromStdString(failure->error ? failure->error->description : ""));
    answer_->setVisible(success != nullptr);
    if (success) answer_->setAnswer(QString::fromStdString(success->value));
    actions_->setVisible(success && model_->isFullResponse.value());
    if (success) scroll_->scrollToEnd();
}

void TextSelectionResultView::regenerate() {
    model_->resetResponse();
    model_->run(true);
}

void TextSelectionResultView::copy() {
    NSPasteboard::copy(*platform::Pasteboard::general(), answer_->answer().toStdString());
    recordOperation(telemetry::Command::velmora_dot_highlighter_response_copied, model_->option.command);
}

// ---- HighlighterView

HighlighterView::HighlighterView(std::shared_ptr<TextSelectionOptionViewModel> optionViewModel, const CardWidgetActions& actions,
                                 QWidget* parent)
    : CardPage(QString(kTitle), nullptr, actions, parent), optionViewModel_(std::move(optionViewModel)) {
    setObjectName("highlighter");
    result_ = new TextSelectionResultView(optionViewModel_, this);
    body()->addWidget(result_);
}

} // namespace velmora::app
