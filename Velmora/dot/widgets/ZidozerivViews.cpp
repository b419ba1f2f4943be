#include "Velmora/dot/widgets/ZidozerivViews.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <cmath>

#include "Platform/Pasteboard.h"
#include "Platform/Workspace.h"
#include "Velmora/app/PillNotification.h"
#include "Velmora/ask/ReferenceTextFieldViewModel.h"
#include "Velmora/ask/UserMessageWithReferenceView.h"
#include "Velmora/ask/VmReferenceTextField.h"
#include "Velmora/dot/DotPanelContent.h"
#include "Velmora/dot/DotsViewModel.h"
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

// ---- ZidozerivResponseModel

void ZidozerivResponseModel::setHistory(const std::vector<Entry>& history) {
    const bool kept = history.size() >= history_.size() &&
                      std::equal(history_.begin(), history_.end(), history.begin(), [](const Entry& a, const Entry& b) {
                          return a.id == b.id && a.response == b.response;
                      });
    if (!kept) {
        beginResetModel();
        history_ = history;
        endResetModel();
        return;
    }
    if (history.size() == history_.size()) return;
    const int first = historyCount();
    beginInsertRows({}, first, int(history.size()) - 1);
    history_.insert(history_.end(), history.begin() + first, history.end());
    endInsertRows();
}

void ZidozerivResponseModel::setTail(Tail tail, const VmTextFieldQuery& prompt) {
    if (tail == tail_) return;
    const int row = historyCount();
    if (tail_ != Tail::none) {
        beginRemoveRows({}, row, row);
        tail_ = Tail::none;
        endRemoveRows();
    }
    if (tail == Tail::none) return;
    beginInsertRows({}, row, row);
    tail_ = tail;
    livePrompt_ = prompt;
    liveText_.clear();
    endInsertRows();
}

const ZidozerivResponseModel::Entry* ZidozerivResponseModel::entry(int row) const {
    return row >= 0 && row < historyCount() ? &history_[row] : nullptr;
}

int ZidozerivResponseModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : historyCount() + (tail_ == Tail::none ? 0 : 1);
}

QVariant ZidozerivResponseModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    if (const auto* e = entry(index.row())) return zidozeriv_views::trimmed(e->response);
    if (index.row() == tailRow() && tail_ == Tail::live) return zidozeriv_views::trimmed(liveText_);
    return {};
}

// ---- ZidozerivResponseDelegate

namespace zidozeriv_views {
namespace {

// Before the list has a width of its own.
constexpr int kFallbackWidth = 340;
// Answers kept laid out for painting: more than a screenful of rows.
constexpr std::size_t kKeptDocuments = 48;

QPen borderPen(const QColor& color) {
    QPen pen(color, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

} // namespace
} // namespace zidozeriv_views

ZidozerivResponseDelegate::ZidozerivResponseDelegate(QAbstractItemView& view, ZidozerivAnswerActions actions, QObject* parent)
    : QStyledItemDelegate(parent), view_(view), actions_(std::move(actions)) {}

ZidozerivResponseDelegate::~ZidozerivResponseDelegate() = default;

int ZidozerivResponseDelegate::rowWidth() const {
    if (!view_.isVisible() || view_.viewport()->width() <= 1) return zidozeriv_views::kFallbackWidth;
    const QScrollBar* bar = view_.verticalScrollBar();
    return view_.viewport()->width() - (bar->isVisible() ? 0 : bar->sizeHint().width());
}

QSize ZidozerivResponseDelegate::actionsSize() const {
    if (!actionsStamp_) {
        actionsStamp_ = std::make_unique<VmTooltipButtonGroup>(
            std::vector<VmTooltipAction>{{VmTooltipOption::append, {}}, {VmTooltipOption::regenerate, {}}, {VmTooltipOption::copyToClipboard, {}}},
            12, true);
        actionsStamp_->setAttribute(Qt::WA_DontShowOnScreen);
    }
    return actionsStamp_->sizeHint();
}

QSize ZidozerivResponseDelegate::copySize() const {
    if (!copyStamp_) {
        copyStamp_ = std::make_unique<VmTooltipButtonGroup>(std::vector<VmTooltipAction>{{VmTooltipOption::copyToClipboard, {}}},
                                                            UserMessageWithReferenceView::copySpacing, true);
        copyStamp_->setAttribute(Qt::WA_DontShowOnScreen);
    }
    return copyStamp_->sizeHint();
}

const QPixmap& ZidozerivResponseDelegate::actionsPicture(qreal ratio) const {
    if (actionsPicture_.isNull() || actionsPicture_.devicePixelRatio() != ratio) {
        actionsSize();
        actionsPicture_ = painting::picture(*actionsStamp_, ratio);
    }
    return actionsPicture_;
}

const QPixmap& ZidozerivResponseDelegate::copyPicture(qreal ratio) const {
    if (copyPicture_.isNull() || copyPicture_.devicePixelRatio() != ratio) {
        copySize();
        copyPicture_ = painting::picture(*copyStamp_, ratio);
    }
    return copyPicture_;
}

const QPixmap& ZidozerivResponseDelegate::chipPicture(const VmReferenceTextField::RowItem& item, qreal ratio) const {
    return UserMessageWithReferenceView::chipPicture(chips_, item, ratio);
}

QTextDocument& ZidozerivResponseDelegate::document(const ZidozerivResponseModel::Entry& entry, int width) const {
    // Set up as the row widget's answer text is, so both break lines alike.
    auto make = [this] {
        if (!textStamp_) textStamp_ = std::make_unique<AnswerText>(style::font("MatterSQTrial-Regular", 15), style::color("dark-headings"));
        auto doc = std::make_unique<QTextDocument>();
        doc->setDefaultFont(textStamp_->document()->defaultFont());
        doc->setDefaultTextOption(textStamp_->document()->defaultTextOption());
        doc->setDocumentMargin(0);
        return doc;
    };
    auto found = documents_.find(entry.id);
    if (found == documents_.end()) {
        if (documents_.size() >= zidozeriv_views::kKeptDocuments) documents_.clear();
        found = documents_.emplace(entry.id, make()).first;
        found->second->setPlainText(zidozeriv_views::trimmed(entry.response));
    }
    if (found->second->textWidth() != width) found->second->setTextWidth(width);
    return *found->second;
}

void ZidozerivResponseDelegate::forget() {
    measured_.clear();
    documents_.clear();
}

const ZidozerivResponseDelegate::Measured& ZidozerivResponseDelegate::measure(const ZidozerivResponseModel::Entry& entry, int width) const {
    auto& m = measured_[entry.id];
    if (m.width == width) return m;
    m.width = width;
    m.prompt = UserMessageWithReferenceView::layOut(entry.prompt, width, copySize(), std::nullopt).height;
    const int textWidth = std::max(1, width - bubbleIndent - 2 * bubblePadding);
    // One laid out answer is reused to measure the rest: thousands of rows keep a height each, not a document.
    auto kept = documents_.find(entry.id);
    if (kept != documents_.end()) {
        m.answer = int(std::ceil(document(entry, textWidth).size().height()));
        return m;
    }
    if (!scratch_) {
        document(entry, textWidth);
        scratch_ = std::move(documents_.find(entry.id)->second);
        documents_.erase(entry.id);
    } else {
        scratch_->setPlainText(zidozeriv_views::trimmed(entry.response));
    }
    scratch_->setTextWidth(textWidth);
    m.answer = int(std::ceil(scratch_->size().height()));
    return m;
}

int ZidozerivResponseDelegate::entryHeight(const ZidozerivResponseModel::Entry& entry, int width) const {
    const Measured& m = measure(entry, width);
    return m.prompt + promptSpacing + bubblePadding + m.answer + answerSpacing + actionsSize().height() + bubblePadding;
}

QRect ZidozerivResponseDelegate::answerRect(const ZidozerivResponseModel::Entry& entry, int width) const {
    const Measured& m = measure(entry, width);
    return QRect(bubbleIndent + bubblePadding, m.prompt + promptSpacing + bubblePadding, std::max(1, width - bubbleIndent - 2 * bubblePadding),
                 m.answer);
}

QRect ZidozerivResponseDelegate::actionsRect(const ZidozerivResponseModel::Entry& entry, int width) const {
    const QRect answer = answerRect(entry, width);
    const QSize size = actionsSize();
    return QRect(QPoint(width - bubblePadding - size.width(), answer.bottom() + 1 + answerSpacing), size);
}

QSize ZidozerivResponseDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto* rows = static_cast<const ZidozerivResponseModel*>(index.model());
    const int width = rowWidth();
    if (const auto* entry = rows->entry(index.row())) return QSize(width, entryHeight(*entry, width) + rowSpacing);
    if (rows->tail() == ZidozerivResponseModel::Tail::loading) return QSize(width, loadingSide + rowSpacing);
    // The answer arriving is measured by its own widget, which takes each piece as it comes.
    const auto* live = view_.indexWidget(index);
    return QSize(width, (live ? live->heightForWidth(width) : 0) + rowSpacing);
}

void ZidozerivResponseDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* rows = static_cast<const ZidozerivResponseModel*>(index.model());
    const auto* entry = rows->entry(index.row());
    // A row with its widget is drawn by it.
    if (!entry || view_.isPersistentEditorOpen(index)) return;
    const int width = rowWidth();
    const qreal ratio = painter->device()->devicePixelRatioF();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(option.rect.topLeft());

    const auto question = UserMessageWithReferenceView::layOut(entry->prompt, width, copySize(), std::nullopt);
    UserMessageWithReferenceView::paint(*painter, question, [this, ratio](QPainter& p, const auto& item, const QRectF& at) {
        p.drawPixmap(at.topLeft(), chipPicture(item, ratio));
    });
    painter->drawPixmap(question.copyButton.topLeft(), copyPicture(ratio));

    const QRectF bubble(bubbleIndent, question.height + promptSpacing, width - bubbleIndent,
                        entryHeight(*entry, width) - question.height - promptSpacing);
    painter->fillPath(painting::roundedRect(bubble, zidozeriv_views::kRadius), style::color("neutral-25"));
    painter->strokePath(RoundedBorder::outline(bubble.size(), zidozeriv_views::kRadius).translated(bubble.topLeft()),
                        zidozeriv_views::borderPen(style::color("neutral-75")));

    const QRect answer = answerRect(*entry, width);
    QTextDocument& doc = document(*entry, answer.width());
    painter->save();
    painter->translate(answer.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, style::color("dark-headings"));
    context.clip = QRectF(0, 0, answer.width(), answer.height());
    painter->setClipRect(context.clip);
    doc.documentLayout()->draw(painter, context);
    painter->restore();
    painter->drawPixmap(actionsRect(*entry, width).topLeft(), actionsPicture(ratio));
    painter->restore();
}

QWidget* ZidozerivResponseDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto* rows = static_cast<const ZidozerivResponseModel*>(index.model());
    if (const auto* entry = rows->entry(index.row())) {
        return new ZidozerivResponseTextView(entry->prompt, entry->response, true, actions_, parent);
    }
    if (rows->tail() == ZidozerivResponseModel::Tail::loading) {
        auto* box = new QWidget(parent);
        box->setObjectName("loadingRow");
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        auto* indicator = new LoadingIndicator(QSizeF(loadingSide, loadingSide), box);
        indicator->setObjectName("loadingIndicator");
        indicator->setFixedSize(loadingSide, loadingSide);
        row->addWidget(indicator, 0, Qt::AlignCenter);
        return box;
    }
    return new ZidozerivResponseTextView(rows->livePrompt(), rows->liveText(), false, actions_, parent);
}

void ZidozerivResponseDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const {
    editor->setGeometry(QRect(option.rect.topLeft(), QSize(rowWidth(), option.rect.height() - rowSpacing)));
}

// ---- ZidozerivResponseView

namespace zidozeriv_views {
namespace {

// The answer list: hands hover to the view and asks for its content's height, at most `maxHeight`.
class ResponseList : public QListView {
public:
    ResponseList(ZidozerivResponseView& owner, int maxHeight, QWidget* parent) : QListView(parent), owner_(owner), maxHeight_(maxHeight) {
        setObjectName("responseList");
        painting::paintedRows(*this);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setResizeMode(QListView::Adjust);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    QSize sizeHint() const override { return {QListView::sizeHint().width(), std::min(maxHeight_, contentsSize().height())}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        QListView::mouseMoveEvent(event);
        const QModelIndex index = indexAt(event->position().toPoint());
        owner_.hoverRow(index.isValid() ? std::optional<int>(index.row()) : std::nullopt);
    }
    void leaveEvent(QEvent* event) override {
        QListView::leaveEvent(event);
        owner_.hoverRow(std::nullopt);
    }
    void updateGeometries() override {
        QListView::updateGeometries();
        if (contentsSize().height() != laidOutHeight_) {
            laidOutHeight_ = contentsSize().height();
            updateGeometry();
        }
    }

private:
    ZidozerivResponseView& owner_;
    int maxHeight_;
    int laidOutHeight_ = -1;
};

} // namespace
} // namespace zidozeriv_views

ZidozerivResponseView::ZidozerivResponseView(std::shared_ptr<ZidozerivAiGenerateViewModel> model,
                                             std::function<VmTextFieldQuery()> lastQuery,
                                             std::function<void(const std::string&)> onResponse, ZidozerivAnswerActions actions,
                                             QWidget* parent)
    : QWidget(parent), model_(std::move(model)), lastQuery_(std::move(lastQuery)), onResponse_(std::move(onResponse)) {
    setObjectName("responses");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, bottomPadding);
    outer->setSpacing(16);
    list_ = new zidozeriv_views::ResponseList(*this, maxHeight - bottomPadding, this);
    delegate_ = std::make_unique<ZidozerivResponseDelegate>(*list_, std::move(actions));
    list_->setModel(&rows_);
    list_->setItemDelegate(delegate_.get());
    outer->addWidget(list_);
    // A reset closes every row's widget: the rows that need one get it back.
    connect(&rows_, &QAbstractItemModel::modelReset, this, [this] {
        delegate_->forget();
        hovered_.reset();
        kept_.reset();
    });

    model_->responseState.sink(DispatchQueue::main(), [this](const AnswerState&) { render(); }).store(subs_);
    model_->streamEnded.sink(DispatchQueue::main(), [this](bool) { render(); }).store(subs_);
    model_->previousResponses.sink(DispatchQueue::main(), [this](const auto&) { render(); }).store(subs_);
}

ZidozerivResponseView::~ZidozerivResponseView() {
    subs_.clear();
    // The list goes before the delegate its editors were made by.
    delete list_;
}

void ZidozerivResponseView::render() {
    rows_.setHistory(model_->previousResponses.value());
    const auto state = model_->responseState.value();
    const auto* success = state.get<AnswerState::Success>();
    if (success && onResponse_) onResponse_(success->value);
    using Tail = ZidozerivResponseModel::Tail;
    const bool loading = state.is<AnswerState::Loading>();
    const Tail tail = loading ? Tail::loading : !model_->streamEnded.value() ? Tail::live : Tail::none;
    if (tail != rows_.tail()) {
        rows_.setTail(tail, lastQuery_ ? lastQuery_() : VmTextFieldQuery{});
        if (tail != Tail::none) list_->openPersistentEditor(rows_.index(rows_.tailRow()));
    }
    if (tail == Tail::live) {
        const std::string text = success ? success->value : std::string();
        rows_.setLiveText(text);
        if (auto* live = liveRow()) live->setText(text);
    }
    relayout();
    scrollToEnd();
}

void ZidozerivResponseView::relayout() {
    // A row that grew (the answer arriving) or a new width: every row's place again, from measured heights.
    list_->doItemsLayout();
    list_->viewport()->update();
}

void ZidozerivResponseView::scrollToEnd() {
    list_->scrollToBottom();
    // Again once the list took the height it asked for.
    QPointer<ZidozerivResponseView> self(this);
    DispatchQueue::main().async([self] {
        if (!self) return;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        self->list_->doItemsLayout();
        self->list_->scrollToBottom();
    });
}

ZidozerivResponseTextView* ZidozerivResponseView::historyRow(int row) const {
    if (!rows_.entry(row)) return nullptr;
    return dynamic_cast<ZidozerivResponseTextView*>(list_->indexWidget(rows_.index(row)));
}

ZidozerivResponseTextView* ZidozerivResponseView::liveRow() const {
    if (rows_.tail() != ZidozerivResponseModel::Tail::live) return nullptr;
    return dynamic_cast<ZidozerivResponseTextView*>(list_->indexWidget(rows_.index(rows_.tailRow())));
}

QWidget* ZidozerivResponseView::loadingIndicator() const {
    if (rows_.tail() != ZidozerivResponseModel::Tail::loading) return nullptr;
    auto* box = list_->indexWidget(rows_.index(rows_.tailRow()));
    return box ? box->findChild<QWidget*>("loadingIndicator") : nullptr;
}

QRect ZidozerivResponseView::rowRect(int row) const {
    const QRect rect = list_->visualRect(rows_.index(row));
    return rect.adjusted(0, 0, 0, -ZidozerivResponseDelegate::rowSpacing);
}

int ZidozerivResponseView::openRowWidgets() const {
    int open = 0;
    for (int row = 0; row < rows_.rowCount(); ++row) open += list_->indexWidget(rows_.index(row)) != nullptr;
    return open;
}

bool ZidozerivResponseView::holdsSelection(int row) const {
    auto* widget = historyRow(row);
    return widget && widget->answerView()->textCursor().hasSelection();
}

void ZidozerivResponseView::openRow(int row) {
    if (!rows_.entry(row) || list_->isPersistentEditorOpen(rows_.index(row))) return;
    list_->openPersistentEditor(rows_.index(row));
}

void ZidozerivResponseView::closeRow(int row) {
    if (rows_.entry(row)) list_->closePersistentEditor(rows_.index(row));
    list_->viewport()->update();
}

void ZidozerivResponseView::hoverRow(std::optional<int> row) {
    if (row && !rows_.entry(*row)) row.reset();
    if (row == hovered_) return;
    if (hovered_ && hovered_ != kept_) {
        if (holdsSelection(*hovered_)) {
            if (kept_) closeRow(*kept_);
            kept_ = hovered_;
        } else {
            closeRow(*hovered_);
        }
    }
    hovered_ = row;
    if (row) openRow(*row);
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
