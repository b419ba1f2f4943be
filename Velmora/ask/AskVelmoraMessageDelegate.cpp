#include "Velmora/ask/AskVelmoraMessageDelegate.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <utility>

#include <QAbstractItemView>
#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <set>

#include "Velmora/ask/AskVelmoraMessagesModel.h"
#include "Velmora/ask/UserMessage.h"
#include "Velmora/ask/VelmoraResponseMessage.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "Velmora/ui/helpers/Animation.h"
#include "Velmora/ui/helpers/Fonts.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {
namespace {

using RequestState = VelmoraResponseMessage::RequestState;

// Before the list has a width of its own.
constexpr int kFallbackWidth = 560;
constexpr double kAnswerButtonSpacing = 8;
// The text a paint lays out takes at most about this long (one chunk more at most).
constexpr auto kLayoutBudget = std::chrono::milliseconds(4);

} // namespace

struct AskVelmoraMessageDelegate::Row {
    int revision = -1;
    int width = -1;
    AskVelmoraMessagePtr message;
    bool answer = false;
    std::unique_ptr<VelmoraResponseText> text;
    std::pair<std::size_t, std::size_t> source; // the answer's text the row shows: its size and hash
    double changedFrom = 0; // where the text looks different since the row was last laid out
    double textHeight = 0; // the text's height when the row was laid out
    std::optional<double> messageHeight; // a question's, from its first real layout
    UserMessageWithReferenceView::Layout question;
    VelmoraResponseMessageView::Layout reply;
    QString age;
    int height = 0;
    // The last refresh changed only an answer's text, the row keeping its height.
    bool onlyTextChanged = false;
};

AskVelmoraMessageDelegate::AskVelmoraMessageDelegate(QAbstractItemView& view, Actions actions, QObject* parent)
    : QStyledItemDelegate(parent), view_(view), actions_(std::move(actions)) {}

AskVelmoraMessageDelegate::~AskVelmoraMessageDelegate() = default;

bool AskVelmoraMessageDelegate::hasWidth() const { return view_.isVisible() && view_.viewport()->width() > 1; }

int AskVelmoraMessageDelegate::rowWidth() const {
    if (!hasWidth()) return kFallbackWidth;
    const QScrollBar* bar = view_.verticalScrollBar();
    return view_.viewport()->width() - (bar->isVisible() ? 0 : bar->sizeHint().width());
}

VmTooltipButtonGroup* AskVelmoraMessageDelegate::makeButtons(const AskVelmoraMessagePtr& message, QWidget* parent) const {
    if (auto* question = dynamic_cast<const UserMessage*>(message.get())) {
        const std::string text = question->vmTextFieldReference.text;
        auto* group = new VmTooltipButtonGroup({{VmTooltipOption::copyToClipboard, [text] { UserMessageWithReferenceView::copy(text); }}},
                                               UserMessageWithReferenceView::copySpacing, false, parent);
        group->setObjectName(QStringLiteral("copyTextButton"));
        return group;
    }
    auto select = actions_.select;
    auto* group = new VmTooltipButtonGroup({{VmTooltipOption::regenerate,
                                             [select, message] {
                                                 if (select) select(message, VmTooltipOption::regenerate);
                                                 Telemetry::record(telemetry::Command::ask_velmora_answer_regenerated);
                                             }},
                                            {VmTooltipOption::copyToClipboard,
                                             [select, message] {
                                                 if (select) select(message, VmTooltipOption::copyToClipboard);
                                                 Telemetry::record(telemetry::Command::ask_velmora_answer_copied);
                                             }}},
                                           kAnswerButtonSpacing, false, parent);
    group->setObjectName(QStringLiteral("answerButtons"));
    return group;
}

QSize AskVelmoraMessageDelegate::buttonsSize(bool answer) const {
    auto& stamp = stamps_[answer ? 1 : 0];
    if (!stamp) {
        if (answer) {
            stamp = std::make_unique<VmTooltipButtonGroup>(
                std::vector<VmTooltipAction>{{VmTooltipOption::regenerate, {}}, {VmTooltipOption::copyToClipboard, {}}}, kAnswerButtonSpacing, false);
        } else {
            stamp = std::make_unique<VmTooltipButtonGroup>(std::vector<VmTooltipAction>{{VmTooltipOption::copyToClipboard, {}}},
                                                           UserMessageWithReferenceView::copySpacing, false);
        }
        stamp->setAttribute(Qt::WA_DontShowOnScreen);
    }
    return stamp->sizeHint();
}

const QPixmap& AskVelmoraMessageDelegate::buttonsPicture(bool answer, qreal ratio) const {
    QPixmap& pixmap = pictures_[answer ? 1 : 0];
    if (pixmap.isNull() || pixmap.devicePixelRatio() != ratio) {
        buttonsSize(answer);
        pixmap = painting::picture(*stamps_[answer ? 1 : 0], ratio);
    }
    return pixmap;
}

const QPixmap& AskVelmoraMessageDelegate::chipPicture(const VmReferenceTextField::RowItem& item, qreal ratio) const {
    return UserMessageWithReferenceView::chipPicture(chips_, item, ratio);
}

const AskVelmoraMessageDelegate::Row& AskVelmoraMessageDelegate::row(const QModelIndex& index) const {
    const auto* model = static_cast<const AskVelmoraMessagesModel*>(index.model());
    const AskVelmoraMessagePtr& message = model->message(index.row());
    auto& slot = rows_[message->id];
    if (!slot) slot = std::make_unique<Row>();
    Row& r = *slot;
    const int revision = model->revision(index.row());
    const int w = rowWidth();
    const bool sameRow = r.text && r.width == w && r.message == message;
    if (r.revision == revision && (r.width == w && r.message == message)) {
        // A paint laid out more of the text: the row takes its real height.
        if (!r.text || r.text->textHeight() == r.textHeight) return r;
        r.textHeight = r.text->textHeight();
        r.reply = VelmoraResponseMessageView::layOut(w, r.reply.state, r.textHeight, buttonsSize(true), r.age, r.reply.noticeText);
        r.height = r.reply.height;
        r.onlyTextChanged = false;
        return r;
    }
    const int heightBefore = r.height;
    const auto stateBefore = r.reply.state;
    const QString ageBefore = r.age;
    r.revision = revision;
    r.width = w;
    r.message = message;
    if (auto* question = dynamic_cast<const UserMessage*>(message.get())) {
        r.answer = false;
        r.question = UserMessageWithReferenceView::layOut(question->vmTextFieldReference, w, buttonsSize(false), r.messageHeight);
        // The height is taken once, at the list's first real width.
        if (!r.messageHeight && hasWidth()) r.messageHeight = r.question.messageHeight;
        r.height = r.question.height;
    } else if (auto* answer = dynamic_cast<const VelmoraResponseMessage*>(message.get())) {
        r.answer = true;
        const double textWidth = VelmoraResponseMessageView::textWidth(w);
        // A new state or notice leaves the text as it is: not read again. The
        // text (up to half a megabyte) is read in place, not copied.
        std::optional<QString> changedText;
        answer->text.read([&](const std::string& source) {
            const std::pair<std::size_t, std::size_t> key(source.size(), std::hash<std::string>{}(source));
            if (r.text && key == r.source) return;
            changedText = QString::fromStdString(source);
            r.source = key;
        });
        if (!r.text) {
            r.text = std::make_unique<VelmoraResponseText>(*changedText, textWidth, NSFont::body(), style::color("dark-body"));
        } else {
            r.text->setWidth(textWidth);
            r.changedFrom = r.text->textHeight();
            if (changedText) {
                r.text->setText(*changedText);
                r.changedFrom = r.text->changedFrom();
            }
        }
        const RequestState state = answer->requestState.value();
        r.age = state == RequestState::ended ? QString::fromStdString(elapsedTimeSinceCreated(answer->date, clockNow())) : QString();
        r.textHeight = r.text->textHeight();
        r.reply = VelmoraResponseMessageView::layOut(w, state, r.textHeight, buttonsSize(true), r.age,
                                                     QString::fromStdString(answer->notice.value()));
        r.height = r.reply.height;
        r.onlyTextChanged = sameRow && r.height == heightBefore && state == stateBefore && r.age == ageBefore;
    } else {
        r.height = 0;
    }
    return r;
}

QSize AskVelmoraMessageDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    if (!index.isValid()) return {};
    // The last row keeps the space under the list's end.
    const bool last = index.row() == index.model()->rowCount() - 1;
    return QSize(rowWidth(), row(index).height + style::defaultSpacing + (last ? endSpacer : 0));
}

void AskVelmoraMessageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const Row& r = row(index);
    const qreal ratio = painter->device()->devicePixelRatioF();
    const bool editorOpen = view_.isPersistentEditorOpen(index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(option.rect.topLeft());
    if (!r.answer) {
        UserMessageWithReferenceView::paint(*painter, r.question, [this, ratio](QPainter& p, const auto& item, const QRectF& at) {
            p.drawPixmap(at.topLeft(), chipPicture(item, ratio));
        });
        if (!editorOpen) painter->drawPixmap(r.question.copyButton.topLeft(), buttonsPicture(false, ratio));
    } else if (r.text) {
        const bool selected = selection_.messageId == r.message->id;
        // The list gives a row at most 32767 pixels: a long answer's row reaches further.
        const QRect whole(option.rect.topLeft(), QSize(option.rect.width(), r.height));
        const std::optional<QRect> dirty =
            paintRect_.isEmpty() ? std::nullopt : std::optional((paintRect_ & whole).translated(-option.rect.topLeft()));
        // Much new text is taken a slice a paint.
        if (r.text->isBehind()) r.text->catchUp();
        // The row that starts above the list's top keeps in place what was in sight.
        const bool topRow = whole.top() < 0 && whole.bottom() >= 0;
        // What the list shows of the text, which the paint may cover only part of.
        const QRect sight = view_.viewport()->rect().translated(-option.rect.topLeft() - r.reply.text.topLeft());
        const VelmoraResponseText::Budget budget{paintDeadline_, topRow, std::pair<double, double>(sight.top(), sight.bottom() + 1)};
        const auto pass = VelmoraResponseMessageView::paint(*painter, r.reply, *r.text, r.age, selected ? selection_.anchor : 0,
                                                            selected ? selection_.position : 0, dirty, budget);
        if (r.text->textHeight() != r.textHeight) {
            layoutChanges_.rows.emplace_back(index);
            if (topRow) layoutChanges_.shift += pass.shift;
        }
        layoutChanges_.unfinished = layoutChanges_.unfinished || pass.unfinished || r.text->isBehind();
        if (r.reply.showsActions() && !editorOpen) painter->drawPixmap(r.reply.buttons.topLeft(), buttonsPicture(true, ratio));
    }
    painter->restore();
}

AskVelmoraMessageDelegate::Editor AskVelmoraMessageDelegate::editorFor(const QModelIndex& index, bool hovered) const {
    const Row& r = row(index);
    if (r.answer && r.reply.showsLoading()) return Editor::loading;
    if (hovered && (!r.answer || r.reply.showsActions())) return Editor::buttons;
    return Editor::none;
}

QWidget* AskVelmoraMessageDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    const Row& r = row(index);
    if (r.answer && r.reply.showsLoading()) {
        auto* box = new QWidget(parent);
        box->setObjectName(QStringLiteral("answerLoading"));
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* indicator = new LoadingIndicator(QSizeF(VelmoraResponseMessageView::loadingSize, VelmoraResponseMessageView::loadingSize), box);
        indicator->setFixedSize(VelmoraResponseMessageView::loadingSize, VelmoraResponseMessageView::loadingSize);
        return box;
    }
    return makeButtons(r.message, parent);
}

void AskVelmoraMessageDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const Row& r = row(index);
    QRect at;
    if (r.answer && r.reply.showsLoading()) {
        at = r.reply.loading;
    } else {
        at = r.answer ? r.reply.buttons : r.question.copyButton;
    }
    editor->setGeometry(at.translated(option.rect.topLeft()));
}

bool AskVelmoraMessageDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint() - option.rect.topLeft();
    const Row& r = row(index);
    const bool inText = r.answer && r.text && !r.reply.showsLoading() && r.reply.text.contains(at);
    const QPointF inDocument = at - r.reply.text.topLeft();
    const QString link = inText ? r.text->linkAt(inDocument) : QString();
    if (type == QEvent::MouseMove) {
        view_.viewport()->setCursor(!link.isEmpty() ? Qt::PointingHandCursor : inText ? Qt::IBeamCursor : Qt::ArrowCursor);
        if (!selection_.pressed || selection_.messageId != r.message->id || !(mouse->buttons() & Qt::LeftButton)) return false;
        selection_.position = r.text->positionAt(inDocument);
        view_.viewport()->update();
        return true;
    }
    if (mouse->button() != Qt::LeftButton) return false;
    if (type == QEvent::MouseButtonPress) {
        const bool hadSelection = !selection_.messageId.empty();
        selection_ = {};
        if (hadSelection) view_.viewport()->update();
        if (!inText) return false;
        const int position = r.text->positionAt(inDocument);
        selection_ = {r.message->id, position, position, at, true};
        return true;
    }
    // Released: a click unless the pointer was dragged over the text.
    if (!selection_.pressed) return false;
    selection_.pressed = false;
    if ((at - selection_.pressedAt).manhattanLength() >= QApplication::startDragDistance()) return true;
    selection_ = {};
    view_.viewport()->update();
    if (link.isEmpty()) return true;
    const QPointF unit(r.reply.text.width() > 0 ? inDocument.x() / r.reply.text.width() : 0,
                       r.reply.text.height() > 0 ? inDocument.y() / r.reply.text.height() : 0);
    const AskVelmoraMessagePtr message = r.message;
    auto citation = actions_.citation;
    answerLinkClicked(QUrl(link), [&](const QString& id) {
        if (citation) citation(message, id, unit);
    });
    return true;
}

void AskVelmoraMessageDelegate::prune() {
    std::set<std::string> ids;
    if (const auto* model = dynamic_cast<const AskVelmoraMessagesModel*>(view_.model())) {
        for (int i = 0; i < model->rowCount(); ++i) ids.insert(model->message(i)->id);
    }
    std::erase_if(rows_, [&](const auto& entry) { return !ids.contains(entry.first); });
    if (!ids.contains(selection_.messageId)) selection_ = {};
}

void AskVelmoraMessageDelegate::setPaintRect(QRect rect) {
    paintRect_ = rect;
    // A paint lays out text for a frame's part at most; the rest follows in the next paints.
    paintDeadline_ = rect.isEmpty() ? std::nullopt : std::optional(VelmoraResponseText::Clock::now() + kLayoutBudget);
}

AskVelmoraMessageDelegate::LayoutChanges AskVelmoraMessageDelegate::takeLayoutChanges() { return std::exchange(layoutChanges_, {}); }

bool AskVelmoraMessageDelegate::hasLayoutChanges() const { return !layoutChanges_.rows.empty() || layoutChanges_.unfinished; }

std::optional<QRect> AskVelmoraMessageDelegate::changedPart(const QModelIndex& index) const {
    if (!index.isValid()) return std::nullopt;
    const Row& r = row(index);
    if (!r.answer || !r.text || !r.onlyTextChanged) return std::nullopt;
    // Below the text nothing moved: the row kept its height.
    const int top = r.reply.text.top() + static_cast<int>(std::floor(r.changedFrom));
    return QRect(0, top, r.width, std::max(0, r.reply.text.bottom() + 1 - top));
}

const VelmoraResponseText* AskVelmoraMessageDelegate::answerText(const QModelIndex& index) const {
    return index.isValid() ? row(index).text.get() : nullptr;
}

QRect AskVelmoraMessageDelegate::textRect(const QModelIndex& index) const {
    const Row& r = row(index);
    return r.answer ? r.reply.text : r.question.text;
}

QRect AskVelmoraMessageDelegate::buttonsRect(const QModelIndex& index) const {
    const Row& r = row(index);
    if (r.answer) return r.reply.showsActions() ? r.reply.buttons : QRect();
    return r.question.copyButton;
}

std::optional<QPoint> AskVelmoraMessageDelegate::linkPoint(const QModelIndex& index, const QString& href) const {
    const Row& r = row(index);
    if (!r.answer || !r.text) return std::nullopt;
    const auto center = r.text->linkCenter(href);
    if (!center) return std::nullopt;
    return (*center + r.reply.text.topLeft()).toPoint();
}

const UserMessageWithReferenceView::Layout* AskVelmoraMessageDelegate::questionLayout(const QModelIndex& index) const {
    const Row& r = row(index);
    return r.answer ? nullptr : &r.question;
}

const VelmoraResponseMessageView::Layout* AskVelmoraMessageDelegate::answerLayout(const QModelIndex& index) const {
    const Row& r = row(index);
    return r.answer ? &r.reply : nullptr;
}

QString AskVelmoraMessageDelegate::selectedText() const {
    auto found = rows_.find(selection_.messageId);
    if (found == rows_.end() || !found->second->text || selection_.anchor == selection_.position) return {};
    return found->second->text->textBetween(selection_.anchor, selection_.position);
}

} // namespace velmora::app
