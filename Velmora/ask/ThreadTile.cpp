#include "Velmora/ask/ThreadTile.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <cmath>

#include "Velmora/ask/AskPageShared.h"
#include "Velmora/ask/AskVelmoraThreadsView.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {
namespace thread_tile {
namespace {

using ask::localized;
using Model = AskVelmoraThreadsModel;

constexpr int kPadding = 12;
constexpr int kInset = 16;
constexpr double kCornerRadius = 8;
constexpr int kEditSpacing = 4;
constexpr int kEditIcon = 20;
constexpr int kCheckSize = 32;
constexpr int kTitleHeight = 22;
constexpr int kAgeLeading = 2;
constexpr int kFieldMarginX = 2; // a frameless line edit's text margins
constexpr int kFieldMarginY = 1;
constexpr double kFocusRingWidth = 2;

QFont titleFont() { return style::font("MatterSQTrial-Regular", 15); }
QFont ageFont() { return style::font("MatterSQTrial-Regular", 13); }

void drawIcon(QPainter& p, const QRectF& box, const char* image, const char* tint) {
    if (box.isEmpty()) return;
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    p.drawPixmap(box.topLeft(), style::icon(image, box.size(), style::color(tint), ratio));
}

} // namespace
} // namespace thread_tile

// ---- The editor ------------------------------------------------------------------

ThreadTitleEditor::ThreadTitleEditor(AskVelmoraThreadPartialPtr partial, QWidget* parent) : QWidget(parent), partial_(std::move(partial)) {
    setObjectName(QStringLiteral("titleEditor"));
    setAttribute(Qt::WA_NoSystemBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    VmTextFieldOptions o;
    o.text = {[this] { return QString::fromStdString(partial_->title.value()); },
              [this](QString t) {
                  if (partial_->title.value() != t.toStdString()) partial_->title.send(t.toStdString());
              }};
    o.foregroundColor = style::color("dark-headings");
    o.font = thread_tile::titleFont();
    o.textSelectionColor = style::color("plum-50");
    o.caretColor = QColor(Qt::black);
    o.placeholder = ask::localized("Untitled");
    o.placeholderColor = style::color("dark-body");
    o.canEdit = true;
    o.isFocused = {[this] { return !ended_; }, [](bool) {}};
    o.onSubmit = [this] { end(); };
    title_ = new VmTextField(std::move(o), this);
    title_->setObjectName(QStringLiteral("tileTitle"));
    title_->setFixedSize(ThreadTile::titleWidth(true, true), thread_tile::kTitleHeight);
    title_->field()->installEventFilter(this);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    row->addStretch();

    auto* check = new ImageView(style::image("checkmark"), ImageView::ContentMode::fit);
    check->setTemplateTint(style::color("dark-headings"));
    check->setFixedSize(thread_tile::kCheckSize, thread_tile::kCheckSize);
    confirm_ = new VmButton(check, nullptr, [this] {
        Telemetry::record(telemetry::Command::thread_renamed);
        end();
    }, std::nullopt, std::nullopt, this);
    confirm_->setObjectName(QStringLiteral("confirmTitle"));
    confirm_->setAccessibleName(QStringLiteral("confirmTitle"));
    confirm_->onHoverChanged = [check](bool hovered) { check->setTemplateTint(style::color(hovered ? "links" : "dark-headings")); };
    row->addWidget(confirm_, 0, Qt::AlignVCenter);
    title_->refresh();
}

void ThreadTitleEditor::setPartial(AskVelmoraThreadPartialPtr partial) {
    partial_ = std::move(partial);
    if (title_->field()->text() != QString::fromStdString(partial_->title.value())) title_->refresh();
}

void ThreadTitleEditor::end() {
    if (ended_) return;
    ended_ = true;
    if (onEnd) onEnd();
}

bool ThreadTitleEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == title_->field() && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        end();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ThreadTitleEditor::keyPressEvent(QKeyEvent* event) {
    // The field leaves Return to its parents; the list would take it as opening the row.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// ---- The tile --------------------------------------------------------------------

int ThreadTile::titleWidth(bool hovered, bool editing) {
    const int base = AskVelmoraThreadsView::listWidth / 2;
    if (editing) return base + 20;
    return base + (hovered ? 25 : 51);
}

ThreadTile::Geometry ThreadTile::geometry(const QRect& row, bool hovered, bool editing, bool owned, bool pinned) {
    Geometry g;
    g.card = QRectF(row).adjusted(thread_tile::kInset, 0, -thread_tile::kInset, 0);
    const QRect content = row.adjusted(thread_tile::kInset + thread_tile::kPadding, thread_tile::kPadding, -(thread_tile::kInset + thread_tile::kPadding), -thread_tile::kPadding);
    g.editor = QRectF(content);
    // The column is a point taller than the tile has room for: the title keeps
    // the top and the age line the bottom.
    const int ageHeight = QFontMetrics(thread_tile::ageFont()).height();
    const int width = titleWidth(hovered, editing);
    g.title = QRectF(content.left(), content.top(), width, thread_tile::kTitleHeight);
    g.age = QRectF(content.left() + thread_tile::kAgeLeading, content.top() + content.height() - ageHeight, width - thread_tile::kAgeLeading, ageHeight);
    if (hovered && !editing) {
        // From the trailing edge: the trash button, then rename or the room it would take.
        const int y = content.top() + (content.height() - thread_tile::kEditIcon) / 2;
        int right = content.left() + content.width();
        if (!pinned) {
            g.trash = QRectF(right - thread_tile::kEditIcon, y, thread_tile::kEditIcon, thread_tile::kEditIcon);
            right -= thread_tile::kEditIcon + thread_tile::kEditSpacing;
        }
        if (owned) g.rename = QRectF(right - thread_tile::kEditIcon, y, thread_tile::kEditIcon, thread_tile::kEditIcon);
    }
    return g;
}

QSize ThreadTile::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // As wide as the list: its rows take the viewport's width.
    return QSize(1, tileHeight);
}

void ThreadTile::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* list = dynamic_cast<const AskVelmoraThreadsList*>(option.widget);
    const std::string id = index.data(thread_tile::Model::IdRole).toString().toStdString();
    const bool hovered = list && list->hoveredId() == id;
    const bool editing = list && list->isEditing(id);
    const Geometry g = geometry(option.rect, hovered, editing, index.data(thread_tile::Model::OwnedRole).toBool(), index.data(thread_tile::Model::PinnedRole).toBool());

    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (index.data(thread_tile::Model::CurrentRole).toBool()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::white);
        painter->drawPath(painting::roundedRect(g.card.adjusted(0.5, 0.5, -0.5, -0.5), thread_tile::kCornerRadius));
    }
    if (!editing) {
        const QString title = index.data(Qt::DisplayRole).toString();
        const QFont font = thread_tile::titleFont();
        const QFontMetrics metrics(font);
        // Where the title field puts its text: inside its margins, centred on whole pixels.
        const QRectF line = g.title.adjusted(thread_tile::kFieldMarginX, thread_tile::kFieldMarginY, -thread_tile::kFieldMarginX, -thread_tile::kFieldMarginY);
        const double top = line.top() + std::floor((line.height() - metrics.height() + 1) / 2);
        painter->setFont(font);
        painter->setPen(style::color(title.isEmpty() ? "dark-body" : "dark-headings"));
        const QString shown = title.isEmpty() ? ask::localized("Untitled") : title;
        painter->drawText(QRectF(line.left(), top, line.width(), metrics.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          metrics.elidedText(shown, Qt::ElideRight, static_cast<int>(line.width())));
        painter->setFont(thread_tile::ageFont());
        painter->setPen(style::color("dark-body"));
        painter->drawText(g.age, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, index.data(thread_tile::Model::AgeRole).toString());
    }
    thread_tile::drawIcon(*painter, g.rename, "edit", "dark-headings");
    thread_tile::drawIcon(*painter, g.trash, "trash", "links");
    // The row the keys move: ringed while the keyboard holds the list's focus.
    if ((option.state & QStyle::State_HasFocus) && list && list->showsFocusMark()) {
        const double inset = thread_tile::kFocusRingWidth / 2;
        painter->setPen(QPen(style::color("links"), thread_tile::kFocusRingWidth));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(g.card.adjusted(inset, inset, -inset, -inset), thread_tile::kCornerRadius - inset, thread_tile::kCornerRadius - inset);
    }
    painter->restore();
}

QWidget* ThreadTile::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto* model = dynamic_cast<const thread_tile::Model*>(index.model());
    const auto partial = model ? model->partial(index.row()) : nullptr;
    if (!partial) return nullptr;
    auto* editor = new ThreadTitleEditor(partial, parent);
    auto* self = const_cast<ThreadTile*>(this);
    editor->onEnd = [self, editor] {
        Q_EMIT self->commitData(editor);
        Q_EMIT self->closeEditor(editor, QAbstractItemDelegate::NoHint);
    };
    return editor;
}

void ThreadTile::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* e = dynamic_cast<ThreadTitleEditor*>(editor);
    const auto* model = dynamic_cast<const thread_tile::Model*>(index.model());
    if (!e || !model) return;
    if (auto partial = model->partial(index.row())) e->setPartial(std::move(partial));
}

void ThreadTile::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* e = dynamic_cast<ThreadTitleEditor*>(editor)) model->setData(index, e->titleField()->field()->text(), Qt::EditRole);
}

void ThreadTile::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const {
    editor->setGeometry(geometry(option.rect, false, true, true, true).editor.toAlignedRect());
}

bool ThreadTile::eventFilter(QObject*, QEvent*) { return false; }

QString ThreadTile::deleteMessageHtml(bool isMe, const std::string& title) {
    const QString lead = ask::localized(isMe ? "This will delete the thread" : "You are leaving the thread");
    const QString rest = title.empty() ? QStringLiteral(".") : QStringLiteral(" ") + QString::fromStdString(title) + QStringLiteral(".");
    return lead.toHtmlEscaped() + QStringLiteral("<b>") + rest.toHtmlEscaped() + QStringLiteral("</b>");
}

} // namespace velmora::app
