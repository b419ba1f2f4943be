#include "Velmora/ask/AskVelmoraChatBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Velmora/ask/AskPageShared.h"
#include "Velmora/ask/SourcesPopoverList.h"
#include "Velmora/ask/ThreadSourcesViews.h"
#include "Velmora/ask/VmReferenceTextField.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/Sheet.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "Velmora/ui/helpers/Interaction.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/ui/ViewHelpers.h"

namespace velmora::app {
namespace ask_velmora_chat_bar {
namespace {

using ask::localized;

using Loading = AskVelmoraViewModel::LoadingState;

constexpr int kStackSpacing = 8;
constexpr int kBarSpacing = 24;
constexpr int kButtonSpacing = 15;
constexpr int kBarHeight = 56;
constexpr int kHorizontalPadding = 24;
constexpr int kBottomPadding = 24;
constexpr double kCornerRadius = 16;
constexpr double kFieldHeight = 40;
constexpr int kMarkSize = 24;
constexpr int kClipSize = 16;
constexpr int kClipSpacing = 5;
constexpr int kSendSize = 16;
constexpr int kStopSize = 17;
constexpr int kStopGlyph = 9;
constexpr QSizeF kClearSize{140, 36};
constexpr int kWarningSpacing = 12;


// The send arrow (a quarter turn) or the stop ring with its square, in one tint.
class Glyph : public QWidget {
public:
    enum class Kind { send, stop };
    Glyph(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
        const int side = kind == Kind::send ? kSendSize : kStopSize;
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setTint(const QColor& tint) {
        tint_ = tint;
        update();
    }
    const QColor& tint() const { return tint_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        if (kind_ == Kind::send) {
            const QPixmap arrow = style::icon("send", QSizeF(kSendSize, kSendSize), tint_, devicePixelRatioF());
            painter.translate(width() / 2.0, height() / 2.0);
            painter.rotate(90);
            painter.drawPixmap(QPointF(-kSendSize / 2.0, -kSendSize / 2.0), arrow);
            return;
        }
        painter.setPen(QPen(tint_, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint_);
        const double inset = (width() - kStopGlyph) / 2.0;
        painter.drawRoundedRect(QRectF(inset, inset, kStopGlyph, kStopGlyph), 1.5, 1.5);
    }

private:
    Kind kind_;
    QColor tint_ = style::color("neutral-25");
};

VmButton* glyphButton(Glyph::Kind kind, const QString& name, std::function<void()> action, QWidget* parent) {
    auto* glyph = new Glyph(kind, nullptr);
    auto* button = new VmButton(glyph, nullptr, std::move(action), std::nullopt, std::nullopt, parent);
    button->setObjectName(name);
    button->setAccessibleName(name);
    button->onHoverChanged = [glyph](bool hovered) { glyph->setTint(style::color(hovered ? "oink" : "neutral-25")); };
    return button;
}

} // namespace
} // namespace ask_velmora_chat_bar

// ---- Clear Thread ------------------------------------------------------------

AskVelmoraClearThreadButton::AskVelmoraClearThreadButton(AskVelmoraViewModel& askVelmoraViewModel, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("clearThreadButton"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch();
    button_ = new VmPillButton(style::image("trash"), ask::localized("Clear Thread"), ask_velmora_chat_bar::kClearSize,
                               [&askVelmoraViewModel] {
                                   Telemetry::record(telemetry::Command::thread_cleared);
                                   askVelmoraViewModel.clearThread();
                               },
                               VmPillButtonStyle::Warning{}, this);
    button_->setObjectName(QStringLiteral("clearThread"));
    button_->setAccessibleName(ask::localized("Clear Thread"));
    row->addWidget(button_);
}

// ---- Warning -----------------------------------------------------------------

AskVelmoraChatBarWarningView::AskVelmoraChatBarWarningView(QWidget* parent)
    : ask::RoundedPanel("alert", "alert", ask_velmora_chat_bar::kCornerRadius, ask_velmora_chat_bar::kBottomPadding, parent) {
    setObjectName(QStringLiteral("chatBarWarning"));
    setFixedHeight(ask_velmora_chat_bar::kBarHeight + ask_velmora_chat_bar::kBottomPadding);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(ask_velmora_chat_bar::kHorizontalPadding, 0, ask_velmora_chat_bar::kHorizontalPadding, ask_velmora_chat_bar::kBottomPadding);
    row->setSpacing(ask_velmora_chat_bar::kWarningSpacing);
    auto* icon = new ImageView(style::image("warning-triangle"), ImageView::ContentMode::fit, this);
    icon->setTemplateTint(style::color("dark-headings"));
    icon->setFixedSize(24, 24);
    row->addWidget(icon);
    auto* text = new Text(ask::localized("This shared thread has no sources to ask questions about. Contact the owner to add sources."), this);
    text->setObjectName(QStringLiteral("warningText"));
    text->setFont(style::font("MatterSQTrial-Medium", 15));
    style::setTextColor(*text, "dark-headings");
    text->setLineSpacing(12);
    row->addWidget(text, 1);
}

// ---- Sources button ------------------------------------------------------------

AskVelmoraSourcesButton::AskVelmoraSourcesButton(std::function<void()> action, QWidget* parent)
    : VmButton(new QWidget, nullptr, std::move(action), std::nullopt, std::nullopt, parent) {
    setObjectName(QStringLiteral("sourcesButton"));
    setAccessibleName(QStringLiteral("Sources"));
    auto* row = new QHBoxLayout(content());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ask_velmora_chat_bar::kClipSpacing);
    clip_ = new ImageView(style::image("Paperclip"), ImageView::ContentMode::fit, content());
    clip_->setFixedSize(ask_velmora_chat_bar::kClipSize, ask_velmora_chat_bar::kClipSize);
    row->addWidget(clip_);
    count_ = new QLabel(content());
    count_->setObjectName(QStringLiteral("sourcesCount"));
    count_->setFont(style::font("MatterSQTrial-Regular", 13));
    row->addWidget(count_);
    onHoverChanged = [this](bool) { restyle(); };
    setCount(0);
}

QColor AskVelmoraSourcesButton::tint() const { return style::color(hovered() ? "oink" : "neutral-25"); }

void AskVelmoraSourcesButton::setCount(int count) {
    count_->setText(QString::number(count));
    count_->setVisible(count >= 1);
    content()->adjustSize();
    restyle();
}

void AskVelmoraSourcesButton::restyle() {
    clip_->setTemplateTint(tint());
    style::setTextColor(*count_, tint());
}

// ---- The chat bar --------------------------------------------------------------

AskVelmoraChatBar::AskVelmoraChatBar(AskVelmoraViewModel& askVelmoraViewModel, QWidget* parent) : QWidget(parent), model_(askVelmoraViewModel) {
    setObjectName(QStringLiteral("chatBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ask_velmora_chat_bar::kStackSpacing);

    clear_ = new AskVelmoraClearThreadButton(model_, this);
    column->addWidget(clear_);
    heldNote_ = new QLabel(ask::localized("Your question will be sent once the thread has loaded."), this);
    heldNote_->setObjectName(QStringLiteral("heldQuestionNote"));
    heldNote_->setFont(style::font("MatterSQTrial-Regular", 13));
    style::setTextColor(*heldNote_, "dark-body");
    heldNote_->setContentsMargins(ask_velmora_chat_bar::kHorizontalPadding, 0, ask_velmora_chat_bar::kHorizontalPadding, 0);
    heldNote_->hide();
    column->addWidget(heldNote_);
    warning_ = new AskVelmoraChatBarWarningView(this);
    column->addWidget(warning_);

    bar_ = new ask::RoundedPanel("woodsmoke", "woodsmoke", ask_velmora_chat_bar::kCornerRadius, ask_velmora_chat_bar::kBottomPadding, this);
    bar_->setObjectName(QStringLiteral("bar"));
    bar_->setFixedHeight(ask_velmora_chat_bar::kBarHeight + ask_velmora_chat_bar::kBottomPadding);
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(ask_velmora_chat_bar::kHorizontalPadding, 0, ask_velmora_chat_bar::kHorizontalPadding, ask_velmora_chat_bar::kBottomPadding);
    row->setSpacing(ask_velmora_chat_bar::kBarSpacing);
    auto* mark = new ImageView(style::image("velmora-pink"), ImageView::ContentMode::fit, bar_);
    mark->setObjectName(QStringLiteral("productMark"));
    mark->setFixedSize(ask_velmora_chat_bar::kMarkSize, ask_velmora_chat_bar::kMarkSize);
    row->addWidget(mark);

    VmReferenceTextField::Options options;
    options.textColor = style::color("light-headings");
    options.textColorReference = style::color("light-headings");
    options.caretColor = style::color("plum-50");
    options.placeholder = ask::localized("Ask Velmora Anything");
    options.startWithFocus = false;
    options.barHeight = ask_velmora_chat_bar::kFieldHeight;
    options.referenceViewModel = std::make_shared<ReferenceTextFieldViewModel>();
    options.from = SearchReferenceViewModel::From::ask_velmora;
    options.onSubmit = [this](const VmTextFieldQuery& q) { return submit(q); };
    options.onInputChange = [this](const VmTextFieldQuery& q) {
        query_ = q;
        // Edited after it was sent: the user is writing another question.
        if (held_ && q.text != held_->query.text) dropHeld();
    };
    field_ = new VmReferenceTextField(std::move(options), bar_);
    field_->setObjectName(QStringLiteral("queryField"));
    field_->setFixedHeight(static_cast<int>(ask_velmora_chat_bar::kFieldHeight));
    row->addWidget(field_, 1);
    focusOnFrameClick(*bar_, [this] { field_->focusText(); });

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(ask_velmora_chat_bar::kButtonSpacing);
    sources_ = new AskVelmoraSourcesButton([this] { sourcesPressed(); }, bar_);
    buttons->addWidget(sources_);
    send_ = ask_velmora_chat_bar::glyphButton(ask_velmora_chat_bar::Glyph::Kind::send, QStringLiteral("sendButton"), [this] { sendPressed(); }, bar_);
    buttons->addWidget(send_);
    stop_ = ask_velmora_chat_bar::glyphButton(ask_velmora_chat_bar::Glyph::Kind::stop, QStringLiteral("stopButton"), [this] { model_.stopStreaming(); }, bar_);
    buttons->addWidget(stop_);
    row->addLayout(buttons);
    ViewHelpers::whenHovered(*bar_, [this](bool hovered) {
        barHovered_ = hovered;
        field_->setBarHovered(hovered);
    });
    column->addWidget(bar_);

    sheet_ = new SheetPresenter(
        *this,
        [this]() -> QWidget* {
            const auto thread = model_.thread.value();
            if (!thread) return nullptr;
            return new SourcesSelectionModal({[this] { return displaySourceSelectionModal_; }, [this](bool v) { setDisplaySourceSelectionModal(v); }},
                                             SourcesSelectionModalViewModel::make(model_, thread), thread);
        },
        [this] { setDisplaySourceSelectionModal(false); });

    refreshSourcesNumber();
    subs_.push_back(model_.thread.sink(DispatchQueue::main(), [this](const AskVelmoraThreadPtr& t) { threadChanged(t); }));
    subs_.push_back(model_.threadLoadingState.sink(DispatchQueue::main(), [this](const ask_velmora_chat_bar::Loading& state) {
        // The thread could not load (or none is chosen any more): the question stays in the field.
        if (held_ && (state.is<ask_velmora_chat_bar::Loading::Error>() || !model_.partial() || model_.partial()->id != held_->threadId)) dropHeld();
    }));
    subs_.push_back(model_.queryLoadingState.sink(DispatchQueue::main(), [this](const ask_velmora_chat_bar::Loading& state) {
        if (state.is<ask_velmora_chat_bar::Loading::Success>()) refreshSourcesNumber();
        render();
    }));
}

AskVelmoraChatBar::~AskVelmoraChatBar() {
    *alive_ = false;
    threadSubs_.clear();
    subs_.clear();
    if (popover_) popover_->deleteLater();
}

void AskVelmoraChatBar::threadChanged(const AskVelmoraThreadPtr& thread) {
    threadSubs_.clear();
    setShouldDisplayPopover(false);
    if (thread) {
        threadSubs_.push_back(thread->messages.sink(DispatchQueue::main(), [this](const auto&) { render(); }));
        // The count follows the open thread's sources (also a thread opened later).
        threadSubs_.push_back(thread->references.sink(DispatchQueue::main(), [this](const auto&) {
            refreshSourcesNumber();
            render();
        }));
    }
    refreshSourcesNumber();
    render();
    if (held_) releaseHeld();
}

void AskVelmoraChatBar::render() {
    const auto thread = model_.thread.value();
    clear_->setVisible(thread && !thread->messages.value().empty());
    const bool warn = thread && thread->isSharedWithoutReferences();
    warning_->setVisible(warn);
    bar_->setVisible(!warn);
    sources_->setVisible(thread != nullptr);
    sources_->setCount(sourcesNumber_);
    const auto state = model_.queryLoadingState.value();
    send_->setVisible(state.is<ask_velmora_chat_bar::Loading::Idle>() || state.is<ask_velmora_chat_bar::Loading::Error>());
    stop_->setVisible(state.is<ask_velmora_chat_bar::Loading::Loading>());
}

bool AskVelmoraChatBar::submit(const VmTextFieldQuery& query) {
    query_ = query;
    const bool accepted = askOrHold(query, true);
    // The field empties itself after an accepted question: the send button must not ask it again.
    if (accepted) query_ = VmTextFieldQuery{};
    return accepted;
}

void AskVelmoraChatBar::sendPressed() {
    // What the field shows now, not the report that trails the typing.
    query_ = field_->buildQuery();
    askOrHold(query_, false);
}

bool AskVelmoraChatBar::askOrHold(const VmTextFieldQuery& query, bool emptiesField) {
    const auto loading = model_.threadLoadingState.value();
    const auto& partial = model_.partial();
    // A thread chosen whose details are still on their way: the question waits for them.
    if (!model_.thread.value() && partial && loading.is<ask_velmora_chat_bar::Loading::Loading>() && hasQueryContent(query.text)) {
        held_ = Held{query, partial->id, emptiesField};
        Log::debug([&] { return "holding a question until thread " + partial->id + " has loaded"; });
        heldNote_->show();
        return false;
    }
    dropHeld();
    model_.nameThreadIfUntitled(query.text);
    return model_.ask(query, false, false);
}

void AskVelmoraChatBar::releaseHeld() {
    const auto thread = model_.thread.value();
    if (!held_ || !thread) return;
    const Held held = std::move(*held_);
    dropHeld();
    // Another thread, or the field no longer holds that question (the user
    // wrote on before the report of it came): nothing is asked.
    if (thread->id != held.threadId || field_->buildQuery().text != held.query.text) return;
    model_.nameThreadIfUntitled(held.query.text);
    if (model_.ask(held.query, false, false) && held.emptiesField) {
        query_ = VmTextFieldQuery{};
        field_->resetInputs();
    }
}

void AskVelmoraChatBar::dropHeld() {
    held_.reset();
    heldNote_->hide();
}

void AskVelmoraChatBar::sourcesPressed() {
    if (!shouldDisplayPopover_) {
        Telemetry::recordV2(telemetry::Command::threads_paper_clip_clicked,
                            {{telemetry::MDKeys::source_exist, sourcesNumber_ >= 1 ? telemetry::MDValues::true_ : telemetry::MDValues::false_}});
    }
    setShouldDisplayPopover(true);
}

void AskVelmoraChatBar::setShouldDisplayPopover(bool shown) {
    if (shown == shouldDisplayPopover_) return;
    shouldDisplayPopover_ = shown;
    if (!shown) {
        dismissPopup(popover_);
        return;
    }
    const auto thread = model_.thread.value();
    QVBoxLayout* column = nullptr;
    auto* popover = makeSourcesPopup(window(), QStringLiteral("sourcesPopover"), column);
    popover->setAttribute(Qt::WA_DeleteOnClose, false);
    const bool isMe = thread && thread->owner.isMe;
    column->addWidget(new SourcesPopoverList(
        {[this] { return sourcesNumber_; },
         [this](int n) {
             sourcesNumber_ = n;
             sources_->setCount(n);
         }},
        {[this] { return shouldDisplayPopover_; }, [this](bool v) { setShouldDisplayPopover(v); }}, model_, thread, isMe,
        [this] {
            setShouldDisplayPopover(false);
            setDisplaySourceSelectionModal(true);
        },
        popover));
    popover->setBackground(style::color("neutral-25"));
    popover_ = popover;
    // A click elsewhere closes a popup: the flag follows.
    popover->installEventFilter(this);
    showPopupBelow(*popover, *sources_);
    QObject::connect(popover, &QObject::destroyed, this, [this, popover, alive = alive_] {
        if (*alive && popover_ == popover) popover_ = nullptr;
    });
}

bool AskVelmoraChatBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == popover_ && event->type() == QEvent::Hide) setShouldDisplayPopover(false);
    return QWidget::eventFilter(watched, event);
}

void AskVelmoraChatBar::setDisplaySourceSelectionModal(bool shown) {
    if (shown == displaySourceSelectionModal_) return;
    displaySourceSelectionModal_ = shown;
    sheet_->setPresented(shown);
    refreshSourcesNumber();
    render();
    if (onSourceSelectionModalChanged) onSourceSelectionModalChanged(shown);
}

void AskVelmoraChatBar::refreshSourcesNumber() {
    const auto thread = model_.thread.value();
    sourcesNumber_ = thread ? static_cast<int>(thread->references.value().size()) : 0;
}

} // namespace velmora::app
