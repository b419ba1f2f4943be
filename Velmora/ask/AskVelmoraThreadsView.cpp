#include "Velmora/ask/AskVelmoraThreadsView.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <unordered_set>

#include "Velmora/ask/AskPageShared.h"
#include "Velmora/ask/ThreadTile.h"
#include "Velmora/ui/controls/ConfirmationView.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/Sheet.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/helpers/Loading.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/ui/ViewHelpers.h"

namespace velmora::app {
namespace ask_velmora_threads_view {
namespace {

using ask::localized;

using Loading = AskVelmoraThreadManager::LoadingState;

constexpr double kPillRadius = 8;
constexpr double kPanelRadius = 16;
constexpr int kIconSize = 20;
constexpr int kPanelTop = 16;
constexpr int kPanelLeading = 32;
constexpr int kPanelBottom = 26;
constexpr int kPanelTrailing = 16; // 18 less the 2 points the 324-point column has no room for
constexpr int kDividerWidth = 6;
constexpr int kNewThreadHeight = 40;
constexpr int kNewThreadPadding = 24;
constexpr int kNewThreadTop = 20;
constexpr int kNewThreadIcon = 24;
constexpr int kNewThreadSpacing = 8;
constexpr int kPlaceholders = 8;
constexpr int kPlaceholderHeight = 65;
constexpr double kPlaceholderRadius = 6;
constexpr int kPlaceholderPadding = 24;
constexpr int kListBottom = 16;
constexpr int kConfirmWidth = 540;
constexpr int kSheetButtonWidth = 80;
constexpr int kErrorIconSize = 24;


} // namespace
} // namespace ask_velmora_threads_view

// ---- Threads button --------------------------------------------------------------

AskVelmoraThreadsButton::AskVelmoraThreadsButton(Binding<bool> threadsVisible, QWidget* parent)
    : QWidget(parent), threadsVisible_(std::move(threadsVisible)) {
    setObjectName(QStringLiteral("threadsButton"));
    setAccessibleName(ask::localized("Threads"));
    setFixedSize(pillSize.width() + trailingPadding, pillSize.height() + topPadding);
    setFocusPolicy(Qt::StrongFocus);
    // Round the pill, not the padding beside and above it.
    ViewHelpers::focusMark(*this, style::color("links"), ask_velmora_threads_view::kPillRadius, [this] { return pillRect(); });
    ViewHelpers::setCursorPointingHandOnHover(*this);
}

QRect AskVelmoraThreadsButton::pillRect() const { return QRect(QPoint(0, topPadding), pillSize); }

void AskVelmoraThreadsButton::refresh() { update(); }

void AskVelmoraThreadsButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF pill = QRectF(pillRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(style::color("neutral-75"), 1));
    painter.setBrush(style::color(threadsOnHover_ ? "dark-body" : "neutral-75"));
    painter.drawPath(painting::roundedRect(pill, ask_velmora_threads_view::kPillRadius));

    const QColor foreground = threadsOnHover_ ? QColor(Qt::white) : style::color("dark-body");
    const QFont font = style::font("MatterSQTrial-Regular", 15);
    const QString text = ask::localized("Threads");
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
    const double total = ask_velmora_threads_view::kIconSize + style::defaultSpacing + textWidth;
    const double left = pill.center().x() - total / 2;
    painter.save();
    painter.translate(left + ask_velmora_threads_view::kIconSize / 2.0, pill.center().y());
    const bool shown = threadsVisible_.get && threadsVisible_.get();
    if (!shown) painter.rotate(180);
    painter.drawPixmap(QPointF(-ask_velmora_threads_view::kIconSize / 2.0, -ask_velmora_threads_view::kIconSize / 2.0),
                       style::icon("sidebar-right", QSizeF(ask_velmora_threads_view::kIconSize, ask_velmora_threads_view::kIconSize), foreground, devicePixelRatioF()));
    painter.restore();
    painter.setFont(font);
    painter.setPen(foreground);
    painter.drawText(QRectF(left + ask_velmora_threads_view::kIconSize + style::defaultSpacing, pill.top(), textWidth + 2, pill.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}

void AskVelmoraThreadsButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    threadsOnHover_ = true;
    update();
}

void AskVelmoraThreadsButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    threadsOnHover_ = false;
    update();
}

void AskVelmoraThreadsButton::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && pillRect().contains(event->position().toPoint())) toggle();
}

void AskVelmoraThreadsButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
        toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AskVelmoraThreadsButton::toggle() {
    const bool now = !(threadsVisible_.get && threadsVisible_.get());
    if (threadsVisible_.set) threadsVisible_.set(now);
    Telemetry::recordV2(telemetry::Command::past_threads_button_clicked,
                        {{telemetry::MDKeys::value, now ? telemetry::MDValues::expand : telemetry::MDValues::collapse}});
    update();
}

// ---- New Thread -----------------------------------------------------------------

AskVelmoraNewThreadButton::AskVelmoraNewThreadButton(AskVelmoraThreadManager& threadManager, QWidget* parent)
    : QWidget(parent), threadManager_(threadManager) {
    setObjectName(QStringLiteral("newThreadButton"));
    setFixedHeight(ask_velmora_threads_view::kNewThreadHeight + ask_velmora_threads_view::kNewThreadTop);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(ask_velmora_threads_view::kNewThreadPadding, ask_velmora_threads_view::kNewThreadTop, ask_velmora_threads_view::kNewThreadPadding, 0);
    row->setSpacing(ask_velmora_threads_view::kNewThreadSpacing);
    auto* icon = new ImageView(style::image("plus-circle"), ImageView::ContentMode::fit, this);
    icon->setTemplateTint(style::color("links"));
    icon->setFixedSize(ask_velmora_threads_view::kNewThreadIcon, ask_velmora_threads_view::kNewThreadIcon);
    row->addWidget(icon);
    text_ = new QLabel(ask::localized("New Thread"), this);
    text_->setObjectName(QStringLiteral("newThreadText"));
    text_->setFont(style::font("MatterSQTrial-Regular", 15));
    text_->installEventFilter(this);
    ViewHelpers::setCursorPointingHandOnHover(*this);
    row->addWidget(text_);
    row->addStretch();
    setAccessibleName(text_->text());
    // Tab reaches it like any button; its ring goes round the icon and the words.
    setFocusPolicy(Qt::StrongFocus);
    ViewHelpers::focusMark(*this, style::color("links"), 4, [this] { return contentRect(); });
    restyle();
}

QRect AskVelmoraNewThreadButton::contentRect() const {
    const QRect icon = layout()->itemAt(0)->geometry();
    // A little room after the last letter, as before the icon.
    return icon.united(text_->geometry()).adjusted(0, 0, 2, 0);
}

void AskVelmoraNewThreadButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        create();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool AskVelmoraNewThreadButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == text_) {
        switch (event->type()) {
        case QEvent::Enter:
            hovered_ = true;
            restyle();
            break;
        case QEvent::Leave:
            hovered_ = false;
            restyle();
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) create();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AskVelmoraNewThreadButton::create() {
    // One creation at a time: repeated clicks would make several empty threads.
    if (creating_) return;
    Telemetry::record(telemetry::Command::start_a_new_thread_clicked);
    creating_ = true;
    restyle();
    std::weak_ptr<bool> alive = alive_;
    threadManager_.createThread("", {}, [alive, this](bool) {
        if (alive.expired()) return;
        creating_ = false;
        restyle();
    });
}

void AskVelmoraNewThreadButton::restyle() {
    text_->setEnabled(!creating_);
    style::setTextColor(*text_, creating_ ? "dark-body" : (hovered_ ? "links" : "dark-headings"));
}

// ---- The rows --------------------------------------------------------------------

AskVelmoraThreadsModel::AskVelmoraThreadsModel(AskVelmoraThreadManager& threadManager, QObject* parent)
    : QAbstractListModel(parent), threadManager_(threadManager) {
    currentSubscription_ = threadManager_.currentPartial.sink(DispatchQueue::main(), [this](const AskVelmoraThreadPartialPtr& p) {
        const std::string next = p ? p->id : std::string();
        if (next == currentId_) return;
        const std::string previous = std::exchange(currentId_, next);
        changed(previous, {CurrentRole});
        changed(next, {CurrentRole});
        if (onCurrentChanged) onCurrentChanged(next);
    });
}

void AskVelmoraThreadsModel::setThreads(VmThreadsPtr threads) {
    threads_ = std::move(threads);
    pageSubscription_ = Cancellable();
    if (!threads_) {
        follow({});
        return;
    }
    // The rows are there at once; the queued first value then changes nothing.
    follow(threads_->partials.value());
    // Each delivery follows the page as it is now: a move sent as a removal and
    // an insertion arrives as one move, and the moved row keeps its state.
    pageSubscription_ = threads_->partials.sink(DispatchQueue::main(), [this](const std::vector<AskVelmoraThreadPartialPtr>&) {
        if (threads_) follow(threads_->partials.value());
    });
}

int AskVelmoraThreadsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(rows_.size()); }

QVariant AskVelmoraThreadsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    const AskVelmoraThreadPartial& p = *row.partial;
    if (row.subs.empty()) watch(row);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return QString::fromStdString(p.title.value());
    case Qt::AccessibleTextRole: {
        const QString title = QString::fromStdString(p.title.value());
        return title.isEmpty() ? ask::localized("Untitled") : title;
    }
    case Qt::AccessibleDescriptionRole:
    case AgeRole:
        // Written when first drawn: a long page formats only what is seen.
        if (!row.age) row.age = QString::fromStdString(elapsedTimeSinceCreated(p.updatedAt.value(), clockNow()));
        return *row.age;
    case IdRole:
        return QString::fromStdString(p.id);
    case CurrentRole: {
        const auto current = threadManager_.currentPartial.value();
        return current && current->id == p.id;
    }
    case OwnedRole:
        return p.owner.isMe;
    case PinnedRole:
        return p.pinned;
    default:
        return {};
    }
}

bool AskVelmoraThreadsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount()) return false;
    auto& partial = rows_[static_cast<std::size_t>(index.row())].partial;
    const std::string title = value.toString().toStdString();
    if (partial->title.value() != title) partial->title.send(title);
    return true;
}

Qt::ItemFlags AskVelmoraThreadsModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rowCount()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (rows_[static_cast<std::size_t>(index.row())].partial->owner.isMe) f |= Qt::ItemIsEditable;
    return f;
}

AskVelmoraThreadPartialPtr AskVelmoraThreadsModel::partial(int row) const {
    return row >= 0 && row < rowCount() ? rows_[static_cast<std::size_t>(row)].partial : nullptr;
}

QModelIndex AskVelmoraThreadsModel::indexOf(const std::string& id) const {
    if (indexStale_) reindex();
    auto found = rowOfId_.find(id);
    return found == rowOfId_.end() ? QModelIndex() : index(found->second);
}

std::vector<std::string> AskVelmoraThreadsModel::ids() const {
    std::vector<std::string> out;
    out.reserve(rows_.size());
    for (const auto& r : rows_) out.push_back(r.partial->id);
    return out;
}

void AskVelmoraThreadsModel::follow(const std::vector<AskVelmoraThreadPartialPtr>& partials) {
    // A page holds an id once; a later duplicate is not shown.
    std::vector<AskVelmoraThreadPartialPtr> next;
    next.reserve(partials.size());
    std::unordered_map<std::string_view, int> wanted; // id -> place in `next`
    wanted.reserve(partials.size());
    for (const auto& p : partials) {
        if (p && wanted.emplace(p->id, static_cast<int>(next.size())).second) next.push_back(p);
    }
    bool reordered = false;

    // Gone threads first, a run of rows at a time, from the end so that
    // earlier rows keep their places.
    for (int last = rowCount() - 1; last >= 0;) {
        if (wanted.contains(rows_[static_cast<std::size_t>(last)].partial->id)) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !wanted.contains(rows_[static_cast<std::size_t>(first - 1)].partial->id)) --first;
        beginRemoveRows({}, first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        indexStale_ = true;
        endRemoveRows();
        reordered = true;
        last = first - 1;
    }

    // Then the threads that stay into the page's order. The longest run of
    // rows already in that order stays put; each other row moves once, to just
    // after the row the page puts before it.
    const int kept = rowCount();
    std::vector<int> placeOf(static_cast<std::size_t>(kept)); // row -> place in `next`
    for (int r = 0; r < kept; ++r) placeOf[static_cast<std::size_t>(r)] = wanted.at(rows_[static_cast<std::size_t>(r)].partial->id);
    std::vector<char> stays(static_cast<std::size_t>(kept), 0);
    {
        // Longest increasing run of places, by patience sorting.
        std::vector<int> tails, tailRow, previous(static_cast<std::size_t>(kept), -1);
        for (int r = 0; r < kept; ++r) {
            const int place = placeOf[static_cast<std::size_t>(r)];
            const auto at = static_cast<std::size_t>(std::lower_bound(tails.begin(), tails.end(), place) - tails.begin());
            if (at > 0) previous[static_cast<std::size_t>(r)] = tailRow[at - 1];
            if (at == tails.size()) {
                tails.push_back(place);
                tailRow.push_back(r);
            } else {
                tails[at] = place;
                tailRow[at] = r;
            }
        }
        for (int r = tailRow.empty() ? -1 : tailRow.back(); r >= 0; r = previous[static_cast<std::size_t>(r)]) stays[static_cast<std::size_t>(r)] = 1;
    }
    std::vector<std::string_view> movers; // in the page's order
    std::vector<int> rowAtPlace(next.size(), -1);
    for (int r = 0; r < kept; ++r) rowAtPlace[static_cast<std::size_t>(placeOf[static_cast<std::size_t>(r)])] = r;
    std::vector<std::string_view> keptInOrder; // the kept threads' ids in the page's order
    keptInOrder.reserve(static_cast<std::size_t>(kept));
    for (int r : rowAtPlace) {
        if (r >= 0) keptInOrder.push_back(rows_[static_cast<std::size_t>(r)].partial->id);
    }
    {
        std::unordered_set<std::string_view> moving;
        for (int r = 0; r < kept; ++r) {
            if (!stays[static_cast<std::size_t>(r)]) moving.insert(rows_[static_cast<std::size_t>(r)].partial->id);
        }
        for (std::string_view id : keptInOrder) {
            if (moving.contains(id)) movers.push_back(id);
        }
    }
    if (!movers.empty()) {
        reordered = true;
        if (movers.size() > kMaxSingleMoves) {
            // A shuffle of many rows is one change of layout rather than a move each.
            Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
            std::unordered_map<std::string_view, int> newRow;
            newRow.reserve(keptInOrder.size());
            for (int r = 0; r < static_cast<int>(keptInOrder.size()); ++r) newRow.emplace(keptInOrder[static_cast<std::size_t>(r)], r);
            const QModelIndexList from = persistentIndexList();
            QModelIndexList to;
            to.reserve(from.size());
            for (const QModelIndex& old : from) to.append(index(newRow.at(rows_[static_cast<std::size_t>(old.row())].partial->id)));
            std::vector<Row> sorted(rows_.size());
            for (auto& row : rows_) {
                const std::size_t at = static_cast<std::size_t>(newRow.at(row.partial->id));
                sorted[at] = std::move(row);
            }
            rows_ = std::move(sorted);
            indexStale_ = true;
            changePersistentIndexList(from, to);
            Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        } else {
            const auto rowOf = [this](std::string_view id) {
                for (int r = 0; r < rowCount(); ++r) {
                    if (rows_[static_cast<std::size_t>(r)].partial->id == id) return r;
                }
                return -1;
            };
            // For each mover, the kept thread the page puts before it (none for the first).
            std::vector<std::optional<std::string_view>> before;
            before.reserve(movers.size());
            for (std::size_t k = 0, m = 0; k < keptInOrder.size() && m < movers.size(); ++k) {
                if (keptInOrder[k] != movers[m]) continue;
                before.push_back(k == 0 ? std::nullopt : std::optional(keptInOrder[k - 1]));
                ++m;
            }
            for (std::size_t m = 0; m < movers.size(); ++m) {
                const std::string_view id = movers[m];
                const int from = rowOf(id);
                int to = before[m] ? rowOf(*before[m]) + 1 : 0;
                if (to == from || to == from + 1) continue;
                beginMoveRows({}, from, from, {}, to);
                Row moved = std::move(rows_[static_cast<std::size_t>(from)]);
                rows_.erase(rows_.begin() + from);
                if (to > from) --to;
                rows_.insert(rows_.begin() + to, std::move(moved));
                indexStale_ = true;
                endMoveRows();
            }
        }
    }

    // Last the new threads, a run of them at a time, and newer partials of
    // the same threads, a range of rows at a time.
    int changedFrom = -1;
    const auto flushChanged = [&](int end) {
        if (changedFrom >= 0) Q_EMIT dataChanged(index(changedFrom), index(end - 1));
        changedFrom = -1;
    };
    for (int i = 0; i < static_cast<int>(next.size());) {
        const auto& p = next[static_cast<std::size_t>(i)];
        if (i < rowCount() && rows_[static_cast<std::size_t>(i)].partial->id == p->id) {
            Row& row = rows_[static_cast<std::size_t>(i)];
            if (row.partial != p) {
                // The same thread from a newer page.
                row.partial = p;
                row.age.reset();
                row.subs.clear();
                indexStale_ = true;
                if (changedFrom < 0) changedFrom = i;
            } else {
                flushChanged(i);
            }
            ++i;
            continue;
        }
        flushChanged(i);
        // After the moves the rows from here on are the kept threads in the
        // page's order: every entry up to the next of them is new.
        int end = i + 1;
        while (end < static_cast<int>(next.size()) && (i >= rowCount() || next[static_cast<std::size_t>(end)]->id != rows_[static_cast<std::size_t>(i)].partial->id))
            ++end;
        beginInsertRows({}, i, end - 1);
        std::vector<Row> added;
        added.reserve(static_cast<std::size_t>(end - i));
        for (int k = i; k < end; ++k) added.push_back(Row{next[static_cast<std::size_t>(k)], std::nullopt, {}});
        rows_.insert(rows_.begin() + i, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
        indexStale_ = true;
        endInsertRows();
        reordered = true;
        i = end;
    }
    flushChanged(static_cast<int>(next.size()));
    if (!rows_.empty() && reordered && onOrderChanged) onOrderChanged();
}

// A row follows its partial's title and age from when it is first asked for
// (drawn): until then nothing shows them, and a long page subscribes nothing.
void AskVelmoraThreadsModel::watch(const Row& row) const {
    auto* self = const_cast<AskVelmoraThreadsModel*>(this);
    const std::string id = row.partial->id;
    // The first value of each is the one the row is drawn with: only later ones change it.
    row.subs.push_back(row.partial->title.sink(DispatchQueue::main(), [self, id, first = true](const std::string&) mutable {
        if (std::exchange(first, false)) return;
        self->changed(id, {Qt::DisplayRole, Qt::EditRole, Qt::AccessibleTextRole});
    }));
    row.subs.push_back(row.partial->updatedAt.sink(DispatchQueue::main(), [self, id, first = true](const QDateTime& d) mutable {
        if (std::exchange(first, false)) return;
        const QModelIndex at = self->indexOf(id);
        if (!at.isValid()) return;
        const Row& r = self->rows_[static_cast<std::size_t>(at.row())];
        // Not drawn yet: it is written when it is.
        if (!r.age) return;
        QString age = QString::fromStdString(elapsedTimeSinceCreated(d, clockNow()));
        if (*r.age == age) return;
        r.age = std::move(age);
        self->changed(id, {AgeRole, Qt::AccessibleDescriptionRole});
    }));
}

void AskVelmoraThreadsModel::changed(const std::string& id, const QList<int>& roles) {
    const QModelIndex at = indexOf(id);
    if (at.isValid()) Q_EMIT dataChanged(at, at, roles);
}

// Rebuilt when next asked for after rows were inserted, removed or moved, so a
// change of many rows pays for it once.
void AskVelmoraThreadsModel::reindex() const {
    rowOfId_.clear();
    rowOfId_.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) rowOfId_.emplace(rows_[i].partial->id, static_cast<int>(i));
    indexStale_ = false;
}

// ---- The list -------------------------------------------------------------------

AskVelmoraThreadsList::AskVelmoraThreadsList(VmThreadsPtr threads, AskVelmoraThreadManager& threadManager, QWidget* parent)
    : QListView(parent), threadManager_(threadManager), model_(new AskVelmoraThreadsModel(threadManager, this)), delegate_(new ThreadTile(this)) {
    setObjectName(QStringLiteral("threadsList"));
    setAccessibleName(ask::localized("Threads"));
    setModel(model_);
    setItemDelegate(delegate_);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(true);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // The side panel's grey shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);

    connect(delegate_, &QAbstractItemDelegate::closeEditor, this, [this](QWidget* editor) { endRenaming(editor); });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] {
        // What belonged to a removed thread goes with it.
        for (auto it = editors_.begin(); it != editors_.end();) {
            it = model_->indexOf(it->first).isValid() ? std::next(it) : editors_.erase(it);
        }
        if (hovered_ && !model_->indexOf(*hovered_).isValid()) hovered_.reset();
        if (deleteModal_ && !model_->indexOf(*deleteModal_).isValid()) setDeleteModal(std::nullopt);
    });
    model_->onOrderChanged = [this] {
        ++scrollsToTop_;
        verticalScrollBar()->setValue(0);
    };
    model_->onCurrentChanged = [this](const std::string& id) { followCurrent(id); };
    sheet_ = new SheetPresenter(*this, [this] { return makeConfirmation(); }, [this] { setDeleteModal(std::nullopt); });
    setThreads(std::move(threads));
}

AskVelmoraThreadsList::~AskVelmoraThreadsList() {
    // The model's callbacks reach into this view.
    model_->onOrderChanged = nullptr;
    model_->onCurrentChanged = nullptr;
}

void AskVelmoraThreadsList::setThreads(VmThreadsPtr threads) {
    model_->setThreads(std::move(threads));
    if (!currentIndex().isValid()) {
        const auto current = threadManager_.currentPartial.value();
        if (current) followCurrent(current->id);
    }
}

void AskVelmoraThreadsList::followCurrent(const std::string& id) {
    const QModelIndex at = model_->indexOf(id);
    if (!at.isValid()) return;
    // The keys start from the open thread; opening one does not scroll the list.
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
    setAutoScroll(scrolls);
}

QRect AskVelmoraThreadsList::rowRect(const std::string& id) {
    const QModelIndex at = model_->indexOf(id);
    if (!at.isValid()) return {};
    // A layout still pending is done now, so the answer is current.
    executeDelayedItemsLayout();
    return visualRect(at);
}

QRect AskVelmoraThreadsList::renameRect(const std::string& id) {
    const QModelIndex at = model_->indexOf(id);
    if (!at.isValid()) return {};
    const auto g = ThreadTile::geometry(rowRect(id), true, false, at.data(AskVelmoraThreadsModel::OwnedRole).toBool(),
                                        at.data(AskVelmoraThreadsModel::PinnedRole).toBool());
    return g.rename.toAlignedRect();
}

QRect AskVelmoraThreadsList::trashRect(const std::string& id) {
    const QModelIndex at = model_->indexOf(id);
    if (!at.isValid()) return {};
    const auto g = ThreadTile::geometry(rowRect(id), true, false, at.data(AskVelmoraThreadsModel::OwnedRole).toBool(),
                                        at.data(AskVelmoraThreadsModel::PinnedRole).toBool());
    return g.trash.toAlignedRect();
}

bool AskVelmoraThreadsList::isEditing(const std::string& id) const {
    auto found = editors_.find(id);
    return found != editors_.end() && found->second;
}

ThreadTitleEditor* AskVelmoraThreadsList::titleEditor(const std::string& id) const {
    auto found = editors_.find(id);
    return found == editors_.end() ? nullptr : found->second.data();
}

std::optional<AskVelmoraThreadsList::Hit> AskVelmoraThreadsList::hitAt(QPoint point) {
    const QModelIndex at = indexAt(point);
    if (!at.isValid()) return std::nullopt;
    const std::string id = at.data(AskVelmoraThreadsModel::IdRole).toString().toStdString();
    const bool editing = isEditing(id);
    const auto g = ThreadTile::geometry(visualRect(at), hovered_ == id, editing, at.data(AskVelmoraThreadsModel::OwnedRole).toBool(),
                                        at.data(AskVelmoraThreadsModel::PinnedRole).toBool());
    if (g.rename.contains(point)) return Hit{id, Part::rename};
    if (g.trash.contains(point)) return Hit{id, Part::trash};
    return Hit{id, Part::tile};
}

void AskVelmoraThreadsList::setHovered(std::optional<std::string> id) {
    if (hovered_ == id) return;
    const auto previous = std::exchange(hovered_, std::move(id));
    for (const auto& changed : {previous, hovered_}) {
        if (!changed) continue;
        const QModelIndex at = model_->indexOf(*changed);
        if (at.isValid()) viewport()->update(visualRect(at));
    }
    viewport()->setCursor(hovered_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void AskVelmoraThreadsList::mousePressEvent(QMouseEvent* event) {
    event->accept();
    keyboardFocus_ = false;
    const QPoint point = event->position().toPoint();
    const QModelIndex at = indexAt(point);
    // The pointer is where it pressed, whether or not it moved there first.
    setHovered(at.isValid() ? std::optional(at.data(AskVelmoraThreadsModel::IdRole).toString().toStdString()) : std::nullopt);
    pressed_ = event->button() == Qt::LeftButton ? hitAt(point) : std::nullopt;
    // A tile being renamed takes no clicks: it neither opens nor stops editing.
    if (pressed_ && isEditing(pressed_->id)) pressed_.reset();
    if (pressed_) {
        const QModelIndex row = model_->indexOf(pressed_->id);
        if (row.isValid()) selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
    }
    viewport()->update();
}

void AskVelmoraThreadsList::mouseDoubleClickEvent(QMouseEvent* event) {
    // A second click is a click of its own.
    mousePressEvent(event);
}

void AskVelmoraThreadsList::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const auto pressed = std::exchange(pressed_, std::nullopt);
    if (!pressed || event->button() != Qt::LeftButton) return;
    const auto hit = hitAt(event->position().toPoint());
    if (!hit || hit->id != pressed->id) return;
    // A button is clicked where it was pressed; the tile anywhere on its row.
    if (pressed->part != Part::tile && hit->part != pressed->part) return;
    switch (pressed->part) {
    case Part::tile:
        open(pressed->id);
        break;
    case Part::rename:
        Telemetry::record(telemetry::Command::rename_thread_clicked);
        startRenaming(pressed->id);
        break;
    case Part::trash: {
        const QModelIndex at = model_->indexOf(pressed->id);
        Telemetry::record(at.data(AskVelmoraThreadsModel::OwnedRole).toBool() ? telemetry::Command::delete_thread_clicked
                                                                                : telemetry::Command::leave_thread_clicked);
        setDeleteModal(pressed->id);
        break;
    }
    }
}

void AskVelmoraThreadsList::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    const QModelIndex at = indexAt(event->position().toPoint());
    setHovered(at.isValid() ? std::optional(at.data(AskVelmoraThreadsModel::IdRole).toString().toStdString()) : std::nullopt);
}

void AskVelmoraThreadsList::leaveEvent(QEvent* event) {
    QListView::leaveEvent(event);
    setHovered(std::nullopt);
}

bool AskVelmoraThreadsList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) setHovered(std::nullopt);
    return QListView::viewportEvent(event);
}

void AskVelmoraThreadsList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        keyboardFocus_ = true;
        if (currentIndex().isValid()) open(currentIndex().data(AskVelmoraThreadsModel::IdRole).toString().toStdString());
        event->accept();
        viewport()->update();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        keyboardFocus_ = true;
        viewport()->update();
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

void AskVelmoraThreadsList::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    const bool fromKeys = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    // Coming back with the window or after a popup keeps what it showed.
    const bool back = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
    keyboardFocus_ = fromKeys || (back && keyboardFocus_);
    QListView::focusInEvent(event);
    viewport()->update();
}

void AskVelmoraThreadsList::focusOutEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) keyboardFocus_ = false;
    QListView::focusOutEvent(event);
    viewport()->update();
}

void AskVelmoraThreadsList::updateGeometries() {
    QListView::updateGeometries();
    // Room below the last tile, as below a column's content.
    const int content = model_->rowCount() * ThreadTile::tileHeight + ask_velmora_threads_view::kListBottom;
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

void AskVelmoraThreadsList::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    // Rows never change height: they are drawn again without a new layout.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    // A thread that is no longer the user's cannot be renamed.
    for (const auto& [id, editor] : std::map(editors_)) {
        const QModelIndex at = model_->indexOf(id);
        if (editor && at.isValid() && !at.data(AskVelmoraThreadsModel::OwnedRole).toBool()) endRenaming(editor);
    }
}

void AskVelmoraThreadsList::open(const std::string& id) {
    const QModelIndex at = model_->indexOf(id);
    if (!at.isValid()) return;
    Telemetry::record(telemetry::Command::existing_thread_clicked);
    threadManager_.setCurrentPartial(model_->partial(at.row()));
}

void AskVelmoraThreadsList::startRenaming(const std::string& id) {
    const QModelIndex at = model_->indexOf(id);
    if (!at.isValid() || isEditing(id) || !at.data(AskVelmoraThreadsModel::OwnedRole).toBool()) return;
    openPersistentEditor(at);
    auto* editor = dynamic_cast<ThreadTitleEditor*>(indexWidget(at));
    if (!editor) return;
    editors_[id] = editor;
    editor->titleField()->refresh();
    viewport()->update(visualRect(at));
}

void AskVelmoraThreadsList::endRenaming(QWidget* editor) {
    for (auto it = editors_.begin(); it != editors_.end(); ++it) {
        if (it->second != editor) continue;
        const std::string id = it->first;
        editors_.erase(it);
        const bool hadFocus = editor->isAncestorOf(QApplication::focusWidget());
        const QModelIndex at = model_->indexOf(id);
        if (at.isValid()) {
            closePersistentEditor(at);
            viewport()->update(visualRect(at));
        }
        if (hadFocus) setFocus(Qt::OtherFocusReason);
        return;
    }
}

void AskVelmoraThreadsList::setDeleteModal(std::optional<std::string> id) {
    if (deleteModal_ == id) return;
    // One sheet at a time: another thread's replaces it.
    if (deleteModal_ && id) sheet_->setPresented(false);
    deleteModal_ = std::move(id);
    sheet_->setPresented(deleteModal_.has_value());
}

ConfirmationView* AskVelmoraThreadsList::makeConfirmation() {
    const QModelIndex at = deleteModal_ ? model_->indexOf(*deleteModal_) : QModelIndex();
    const AskVelmoraThreadPartialPtr partial = at.isValid() ? model_->partial(at.row()) : nullptr;
    if (!partial) return nullptr;
    const bool isMe = partial->owner.isMe;
    auto* view = new ConfirmationView(
        std::nullopt, ask::localized(isMe ? "Delete Thread?" : "Leave Thread?"),
        ConfirmationView::TextStyle(ConfirmationView::Attributed{ThreadTile::deleteMessageHtml(isMe, partial->title.value())}), ask::localized("Cancel"),
        ask::localized(isMe ? "Delete" : "Leave"), ask_velmora_threads_view::kSheetButtonWidth, ask_velmora_threads_view::kSheetButtonWidth, [this] { setDeleteModal(std::nullopt); },
        [this, partial] {
            Telemetry::record(partial->owner.isMe ? telemetry::Command::thread_deleted : telemetry::Command::thread_left);
            threadManager_.deleteThread(partial->id);
            setDeleteModal(std::nullopt);
        },
        ask_velmora_threads_view::kConfirmWidth);
    view->setObjectName(QStringLiteral("deleteConfirmation"));
    return view;
}

AskVelmoraThreadsLoadingList::AskVelmoraThreadsLoadingList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("threadsLoadingList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(ask_velmora_threads_view::kPlaceholderPadding, ask_velmora_threads_view::kPlaceholderPadding, ask_velmora_threads_view::kPlaceholderPadding, ask_velmora_threads_view::kPlaceholderPadding);
    column->setSpacing(style::defaultSpacing);
    for (int i = 0; i < ask_velmora_threads_view::kPlaceholders; ++i) {
        auto* shape = new LoadingShape(std::nullopt, ask_velmora_threads_view::kPlaceholderHeight, LoadingShape::roundedRectangle(ask_velmora_threads_view::kPlaceholderRadius), this);
        shape->setFixedHeight(ask_velmora_threads_view::kPlaceholderHeight);
        column->addWidget(shape);
    }
    column->addStretch();
}

// ---- The column ------------------------------------------------------------------

AskVelmoraThreadsView::AskVelmoraThreadsView(AskVelmoraThreadManager& threadManager, Binding<bool> threadsVisible, QWidget* parent)
    : QWidget(parent), threadManager_(threadManager), threadsVisible_(std::move(threadsVisible)) {
    setObjectName(QStringLiteral("threadsView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style::defaultSpacing);
    button_ = new AskVelmoraThreadsButton(threadsVisible_, this);
    column->addWidget(button_, 0, Qt::AlignRight);
    auto* wrapper = new QWidget(this);
    auto* padding = new QVBoxLayout(wrapper);
    padding->setContentsMargins(ask_velmora_threads_view::kPanelLeading, ask_velmora_threads_view::kPanelTop, ask_velmora_threads_view::kPanelTrailing, ask_velmora_threads_view::kPanelBottom);
    // A light panel with an outline: a mid-grey fill made the list a heavy block beside the page.
    panel_ = new ask::RoundedPanel("neutral-25", "neutral-75", ask_velmora_threads_view::kPanelRadius, 0, wrapper);
    panel_->setObjectName(QStringLiteral("threadsPanel"));
    panel_->setFixedWidth(listWidth);
    panelLayout_ = new QVBoxLayout(panel_);
    panelLayout_->setContentsMargins(0, 0, 0, 0);
    panelLayout_->setSpacing(0);
    padding->addWidget(panel_);
    column->addWidget(wrapper, 1);
    row->addLayout(column);
    auto* divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("threadsDivider"));
    divider->setFixedWidth(ask_velmora_threads_view::kDividerWidth);
    divider->setAutoFillBackground(true);
    style::setBackgroundColor(*divider, style::color("neutral-75"));
    row->addWidget(divider);

    subs_.push_back(threadManager_.partialsLoading.sink(DispatchQueue::main(), [this](const ask_velmora_threads_view::Loading&) { render(); }));
    subs_.push_back(threadManager_.partials.sink(DispatchQueue::main(), [this](const VmThreadsPtr&) { render(); }));
    refreshVisibility();
}

void AskVelmoraThreadsView::refreshVisibility() {
    const bool shown = threadsVisible_.get && threadsVisible_.get();
    setFixedWidth(shown ? columnWidth : 0);
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->setVisible(shown);
    button_->refresh();
}

void AskVelmoraThreadsView::render() {
    const ask_velmora_threads_view::Loading state = threadManager_.partialsLoading.value();
    int kind = 2;
    if (state.is<ask_velmora_threads_view::Loading::Loading>() || state.is<ask_velmora_threads_view::Loading::Idle>()) kind = 0;
    if (state.is<ask_velmora_threads_view::Loading::Error>()) kind = 1;
    const VmThreadsPtr page = threadManager_.partials.value();
    // An error is drawn anew for each failure; the list only when its page changes.
    if (kind == shown_ && kind == 0) return;
    if (kind == shown_ && kind == 2 && page == shownPage_) return;
    // A newer page in the list already shown keeps the list and its tiles.
    if (kind == shown_ && kind == 2 && page && list_) {
        shownPage_ = page;
        list_->setThreads(page);
        return;
    }
    shown_ = kind;
    shownPage_ = page;
    if (content_) {
        panelLayout_->removeWidget(content_);
        // Hidden now: until it is deleted the old content would still be drawn under the new one.
        content_->hide();
        content_->deleteLater();
    }
    newThread_ = nullptr;
    list_ = nullptr;
    if (kind == 0) {
        content_ = new AskVelmoraThreadsLoadingList(panel_);
    } else if (kind == 1) {
        // The list loads again only when asked: the panel offers the retry itself.
        const auto* failed = state.get<ask_velmora_threads_view::Loading::Error>();
        const auto texts = VmGenericErrorMessageView::textsFor(failed ? failed->error : std::nullopt);
        auto* error = new VmErrorView(style::image("warning-triangle", QSizeF(ask_velmora_threads_view::kErrorIconSize, ask_velmora_threads_view::kErrorIconSize), 2),
                                      texts.title, texts.subtitle, ask::localized("Try Again"),
                                      [this] { threadManager_.getThreads(std::nullopt, false); }, panel_);
        error->setObjectName(QStringLiteral("threadsError"));
        error->button()->setObjectName(QStringLiteral("retryThreadsButton"));
        content_ = error;
    } else {
        content_ = new QWidget(panel_);
        content_->setObjectName(QStringLiteral("threadsColumn"));
        auto* column = new QVBoxLayout(content_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(style::defaultSpacing);
        newThread_ = new AskVelmoraNewThreadButton(threadManager_, content_);
        column->addWidget(newThread_);
        if (page) {
            list_ = new AskVelmoraThreadsList(page, threadManager_, content_);
            column->addWidget(list_, 1);
        } else {
            column->addStretch();
        }
    }
    panelLayout_->addWidget(content_);
    content_->show();
}

} // namespace velmora::app
