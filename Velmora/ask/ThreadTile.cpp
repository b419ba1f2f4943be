#include "Velmora/ask/ThreadTile.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "Velmora/ask/AskPageShared.h"
#include "Velmora/ask/AskVelmoraThreadsView.h"
#include "Velmora/ui/controls/ConfirmationView.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/Sheet.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/ui/ViewHelpers.h"

namespace velmora::app {
namespace {

using ask::localized;

constexpr int kPadding = 12;
constexpr int kInset = 16;
constexpr double kCornerRadius = 8;
constexpr int kEditSpacing = 4;
constexpr int kEditIcon = 20;
constexpr int kCheckSize = 32;
constexpr int kTitleHeight = 22;
constexpr int kConfirmWidth = 540;
constexpr int kSheetButtonWidth = 80;


VmButton* iconButton(const char* image, const char* tint, int side, const QString& name, std::function<void()> action, QWidget* parent) {
    auto* icon = new ImageView(style::image(image), ImageView::ContentMode::fit);
    icon->setTemplateTint(style::color(tint));
    icon->setFixedSize(side, side);
    auto* button = new VmButton(icon, nullptr, std::move(action), std::nullopt, std::nullopt, parent);
    button->setObjectName(name);
    button->setAccessibleName(name);
    return button;
}

} // namespace

int ThreadTile::titleWidth(bool hovered, bool editing) {
    const int base = AskVelmoraThreadsView::listWidth / 2;
    if (editing) return base + 20;
    return base + (hovered ? 25 : 51);
}

ThreadTile::ThreadTile(AskVelmoraThreadPartialPtr partial, AskVelmoraThreadManager& threadManager, QWidget* parent)
    : QWidget(parent), partial_(std::move(partial)), threadManager_(threadManager) {
    setObjectName(QStringLiteral("threadTile"));
    setAccessibleName(QString::fromStdString(partial_->id));
    setFixedHeight(tileHeight);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(kInset, 0, kInset, 0);
    outer->setSpacing(0);
    card_ = new QWidget(this);
    card_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    outer->addWidget(card_);
    auto* row = new QHBoxLayout(card_);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(0);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style::defaultSpacing / 2);
    VmTextFieldOptions o;
    o.text = {[this] { return QString::fromStdString(partial_->title.value()); },
              [this](QString t) {
                  if (partial_->title.value() != t.toStdString()) partial_->title.send(t.toStdString());
              }};
    o.foregroundColor = style::color("dark-headings");
    o.font = style::font("MatterSQTrial-Regular", 15);
    o.textSelectionColor = style::color("plum-50");
    o.caretColor = QColor(Qt::black);
    o.placeholder = localized("Untitled");
    o.placeholderColor = style::color("dark-body");
    o.canEdit = false;
    o.isFocused = {[this] { return isTextFocused_; }, [this](bool v) { setTextFocused(v); }};
    o.onSubmit = [this] { setTextFocused(false); };
    title_ = new VmTextField(std::move(o), card_);
    title_->setObjectName(QStringLiteral("tileTitle"));
    title_->setFixedHeight(kTitleHeight);
    title_->field()->installEventFilter(this);
    column->addWidget(title_);
    age_ = new QLabel(card_);
    age_->setObjectName(QStringLiteral("tileAge"));
    age_->setTextFormat(Qt::PlainText);
    age_->setFont(style::font("MatterSQTrial-Regular", 13));
    style::setTextColor(*age_, "dark-body");
    age_->setContentsMargins(2, 0, 0, 0);
    column->addWidget(age_);
    row->addLayout(column);
    row->addStretch();

    editButtons_ = new QWidget(card_);
    auto* edits = new QHBoxLayout(editButtons_);
    edits->setContentsMargins(0, 0, 0, 0);
    edits->setSpacing(kEditSpacing);
    if (partial_->owner.isMe) {
        rename_ = iconButton("edit", "dark-headings", kEditIcon, QStringLiteral("renameThread"),
                             [this] {
                                 Telemetry::record(telemetry::Command::rename_thread_clicked);
                                 setTextFocused(true);
                             },
                             editButtons_);
        edits->addWidget(rename_);
    } else {
        edits->addSpacing(kEditIcon);
    }
    if (!partial_->pinned) {
        trash_ = iconButton("trash", "links", kEditIcon, QStringLiteral("deleteThread"),
                            [this] {
                                Telemetry::record(partial_->owner.isMe ? telemetry::Command::delete_thread_clicked
                                                                       : telemetry::Command::leave_thread_clicked);
                                setDisplayDeleteModal(true);
                            },
                            editButtons_);
        edits->addWidget(trash_);
    }
    row->addWidget(editButtons_);

    confirm_ = iconButton("checkmark", "dark-headings", kCheckSize, QStringLiteral("confirmTitle"),
                          [this] {
                              Telemetry::record(telemetry::Command::thread_renamed);
                              setTextFocused(false);
                          },
                          card_);
    auto* check = static_cast<ImageView*>(confirm_->content());
    confirm_->onHoverChanged = [check](bool hovered) { check->setTemplateTint(style::color(hovered ? "links" : "dark-headings")); };
    row->addWidget(confirm_);

    sheet_ = new SheetPresenter(*this, [this] { return makeConfirmation(); }, [this] { setDisplayDeleteModal(false); });
    ViewHelpers::setCursorPointingHandOnHover(*this);

    setPartial(partial_);
    subs_.push_back(threadManager_.currentPartial.sink(DispatchQueue::main(), [this](const AskVelmoraThreadPartialPtr&) { update(); }));
    render();
}

bool ThreadTile::canShow(const AskVelmoraThreadPartial& partial) const {
    return partial.id == partial_->id && partial.owner == partial_->owner && partial.pinned == partial_->pinned;
}

void ThreadTile::setPartial(AskVelmoraThreadPartialPtr partial) {
    partial_ = std::move(partial);
    partialSubs_.clear();
    partialSubs_.push_back(partial_->title.sink(DispatchQueue::main(), [this](const std::string& t) {
        if (title_->field()->text() != QString::fromStdString(t)) title_->refresh();
    }));
    partialSubs_.push_back(partial_->updatedAt.sink(DispatchQueue::main(), [this](const QDateTime& d) {
        age_->setText(QString::fromStdString(elapsedTimeSinceCreated(d, clockNow())));
    }));
}

bool ThreadTile::isCurrent() const {
    const auto current = threadManager_.currentPartial.value();
    return current && current->id == partial_->id;
}

void ThreadTile::setHovered(bool hovered) {
    if (onHover_ == hovered) return;
    onHover_ = hovered;
    render();
}

void ThreadTile::setTextFocused(bool focused) {
    if (isTextFocused_ == focused) return;
    isTextFocused_ = focused;
    render();
}

void ThreadTile::setDisplayDeleteModal(bool shown) {
    if (displayDeleteModal_ == shown) return;
    displayDeleteModal_ = shown;
    sheet_->setPresented(shown);
}

void ThreadTile::render() {
    auto options = title_->options();
    options.canEdit = isTextFocused_;
    title_->setOptions(options);
    // Clicks reach the tile while the title is only shown.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents, !isTextFocused_);
    title_->field()->setAttribute(Qt::WA_TransparentForMouseEvents, !isTextFocused_);
    title_->setFixedWidth(titleWidth(onHover_, isTextFocused_));
    age_->setVisible(!isTextFocused_);
    confirm_->setVisible(isTextFocused_);
    editButtons_->setVisible(!isTextFocused_ && onHover_);
    if (!isTextFocused_ && title_->field()->hasFocus()) title_->field()->clearFocus();
}

void ThreadTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isCurrent() ? QColor(Qt::white) : QColor(Qt::transparent));
    painter.drawPath(painting::roundedRect(QRectF(card_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius));
}

void ThreadTile::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void ThreadTile::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void ThreadTile::mousePressEvent(QMouseEvent* event) {
    // The press is the tile's, so that its release comes back here.
    event->accept();
}

void ThreadTile::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (isTextFocused_) return;
    Telemetry::record(telemetry::Command::existing_thread_clicked);
    threadManager_.setCurrentPartial(partial_);
}

bool ThreadTile::eventFilter(QObject* watched, QEvent* event) {
    if (watched == title_->field() && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        setTextFocused(false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QString ThreadTile::deleteMessageHtml(bool isMe, const std::string& title) {
    const QString lead = localized(isMe ? "This will delete the thread" : "You are leaving the thread");
    const QString rest = title.empty() ? QStringLiteral(".") : QStringLiteral(" ") + QString::fromStdString(title) + QStringLiteral(".");
    return lead.toHtmlEscaped() + QStringLiteral("<b>") + rest.toHtmlEscaped() + QStringLiteral("</b>");
}

ConfirmationView* ThreadTile::makeConfirmation() {
    const bool isMe = partial_->owner.isMe;
    auto* view = new ConfirmationView(
        std::nullopt, localized(isMe ? "Delete Thread?" : "Leave Thread?"),
        ConfirmationView::TextStyle(ConfirmationView::Attributed{deleteMessageHtml(isMe, partial_->title.value())}), localized("Cancel"),
        localized(isMe ? "Delete" : "Leave"), kSheetButtonWidth, kSheetButtonWidth, [this] { setDisplayDeleteModal(false); },
        [this] {
            Telemetry::record(partial_->owner.isMe ? telemetry::Command::thread_deleted : telemetry::Command::thread_left);
            threadManager_.deleteThread(partial_->id);
            setDisplayDeleteModal(false);
        },
        kConfirmWidth);
    view->setObjectName(QStringLiteral("deleteConfirmation"));
    return view;
}

} // namespace velmora::app
