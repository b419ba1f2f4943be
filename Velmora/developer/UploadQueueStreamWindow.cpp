#include "Velmora/developer/UploadQueueStreamWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Velmora/app/OutsideLinks.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/RichText.h"
#include "Velmora/ui/helpers/Style.h"
#include "Velmora/ui/helpers/Styles.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "Zudevoz/events/Collection.h"
#include "Zudevoz/events/Event.h"
#include "Zudevoz/events/Snapshot.h"
#include "Zudevoz/upload/AudioRecording.h"
#include "Zudevoz/upload/WorkItem.h"

namespace velmora::app {

namespace upload_queue_stream_window {
namespace {

using DebugWorkItem = UploadQueueView::DebugWorkItem;
using zudevoz::Event;

constexpr int detailTopPadding = 20;
constexpr int detailSpacing = 20;
constexpr int momentSpacing = 5;
constexpr int batchSpacing = 10;
constexpr int eventBlockSpacing = 2;
constexpr int eventIndent = 5;
constexpr int appIconSize = 30;
constexpr int minimumTextWidth = 50;

QFont regular(double size) { return style::font("MatterSQTrial-Regular", size); }
QFont light(double size) { return style::font("MatterSQTrial-Light", size); }
QString orNil(const std::optional<std::string>& s) { return s ? QString::fromStdString(*s) : QStringLiteral("nil"); }

QLabel* label(const QString& s, QWidget* parent, bool bold = false, bool underline = false) {
    QFont font = light(16);
    font.setBold(bold);
    font.setUnderline(underline);
    return developer::textLabel(s, font, Qt::black, "", parent);
}

QWidget* column(int spacing, QVBoxLayout*& layout) {
    auto* w = new QWidget;
    layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return w;
}

QLabel* iconLabel(const std::string& bundleIdentifier, QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setFixedSize(appIconSize, appIconSize);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(developer::iconOrDefault(bundleIdentifier, appIconSize, parent->devicePixelRatioF()));
    return icon;
}

// What the panel draws of a work item, copied under the item's lock.
struct TriggerCopy {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> app, title, dorId, snapshotId;
};
struct SnapshotCopy {
    std::string application, title;
    QUrl deepLink;
};
struct MomentCopy {
    std::optional<TriggerCopy> trigger;
    std::vector<SnapshotCopy> snapshots;
};
struct EventCopy {
    std::int64_t id = 0;
    std::string name;
    Event::Type type = Event::Type::contextual;
    std::string description;
    std::optional<std::string> dorId, snapshotId;
};

MomentCopy copyOf(zudevoz::MomentWorkItem& item) {
    MomentCopy out;
    item.locked([&] {
        const auto moment = item.item;
        if (!moment) return;
        if (const auto& trigger = moment->triggeredBy) {
            const JSON metadata = trigger->metadata.load();
            out.trigger = TriggerCopy{trigger->id, std::string(trigger->name.rawValue()), metadata["app"].string(),
                                      metadata["title"].string(), trigger->dorId, metadata["snapshot_id"].string()};
        }
        for (const auto& s : moment->snapshots) out.snapshots.push_back({s->application, s->title, s->deepLink.load()});
    });
    return out;
}

std::vector<EventCopy> copyOf(zudevoz::EventWorkItem& item) {
    std::vector<EventCopy> out;
    item.locked([&] {
        out.reserve(item.item.size());
        for (const auto& e : item.item) {
            out.push_back({e->id, std::string(e->name.rawValue()), e->type, e->description(), e->dorId,
                           e->metadata.load()["snapshot_id"].string()});
        }
    });
    return out;
}

QWidget* momentView(const MomentCopy& moment) {
    QVBoxLayout* layout = nullptr;
    QWidget* view = column(momentSpacing, layout);
    view->setObjectName("momentView");
    if (const auto& t = moment.trigger) {
        layout->addWidget(label(QStringLiteral("Triggering Event"), view, true));
        layout->addWidget(label(QStringLiteral("id: %1").arg(t->id), view));
        layout->addWidget(label("event name: " + QString::fromStdString(t->name), view));
        if (t->app) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(style::defaultSpacing);
            row->addWidget(iconLabel(*t->app, view));
            row->addWidget(label("app: " + QString::fromStdString(*t->app), view), 1);
            layout->addLayout(row);
        }
        if (t->title) layout->addWidget(label("title: " + QString::fromStdString(*t->title), view));
        layout->addWidget(label("name: " + QString::fromStdString(t->name), view));
        layout->addWidget(label("dor id: " + orNil(t->dorId), view));
        layout->addWidget(label("snapshot id: " + orNil(t->snapshotId), view));
    }
    layout->addWidget(label(QStringLiteral("Snapshots"), view, true));
    for (const auto& s : moment.snapshots) {
        auto* content = new QWidget;
        // The whole row, from the leading edge, is the button.
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(momentSpacing);
        row->addWidget(iconLabel(s.application, view));
        row->addWidget(label(QString::fromStdString(s.title), content), 1);
        auto* button = new VmButton(content, nullptr, [s] {
            openOutsideLink(s.deepLink, "refusedSnapshotLink", s.application);
        }, std::nullopt, std::nullopt, view);
        button->setObjectName("snapshotRow");
        button->setAccessibleName(QString::fromStdString(s.title));
        layout->addWidget(button);
    }
    return view;
}

QWidget* eventBatchView(const std::vector<EventCopy>& events, std::size_t withSnapshot, std::size_t semantic) {
    QVBoxLayout* layout = nullptr;
    QWidget* view = column(batchSpacing, layout);
    view->setObjectName("eventBatchView");
    layout->addWidget(label(QStringLiteral("Events"), view, true));
    auto* counts = label(QStringLiteral("Semantic Events w/Snapshot IDs: %1/%2").arg(withSnapshot).arg(semantic), view);
    counts->setObjectName("semanticCounts");
    layout->addWidget(counts);
    for (const auto& e : events) {
        QVBoxLayout* blockLayout = nullptr;
        QWidget* block = column(eventBlockSpacing, blockLayout);
        block->setObjectName("eventBlock");
        blockLayout->addWidget(label(QString::fromStdString(e.name), block, true, true));
        blockLayout->addWidget(label("Type: " + developer::qtext(zudevoz::rawValue(e.type)), block));
        // The sentence's bold runs as markup; its values are escaped, never markup.
        auto* sentence = new QLabel(toHtml(developer::sentenceRuns(e.description)), block);
        sentence->setTextFormat(Qt::RichText);
        sentence->setFont(light(16));
        style::setTextColor(*sentence, Qt::black);
        sentence->setWordWrap(true);
        sentence->setContentsMargins(eventIndent, 0, 0, 0);
        blockLayout->addWidget(sentence);
        auto* dor = label("DOR id: " + orNil(e.dorId), block);
        dor->setContentsMargins(eventIndent, 0, 0, 0);
        blockLayout->addWidget(dor);
        auto* snapshot = label("Snapshot id: " + orNil(e.snapshotId), block);
        snapshot->setContentsMargins(eventIndent, 0, 0, 0);
        blockLayout->addWidget(snapshot);
        layout->addWidget(block);
    }
    return view;
}

class WorkItemDelegate : public developer::RowDelegate {
public:
    WorkItemDelegate(developer::RowList& list, UploadQueueView& view) : RowDelegate(list), view_(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const DebugWorkItem& entry = view_.viewModel().uploadQueue.shown(index.row());
        const QRect rect = option.rect;
        painter->save();
        const auto selected = view_.viewModel().selectedWorkItem.value();
        if (selected && selected->id == entry.id) developer::paintHighlight(*painter, rect);
        const QFont big = regular(16), small = regular(12);
        const QFontMetricsF bigMetrics(big), smallMetrics(small);
        const double baseline = rect.top() + (rect.height() - 1 - bigMetrics.height()) / 2 + bigMetrics.ascent();
        const QString state = QString::fromStdString(entry.state);
        const double stateWidth = std::max<double>(minimumTextWidth, bigMetrics.horizontalAdvance(state));
        const double stateX = std::max<double>(rect.left(), rect.right() + 1 - stateWidth);
        double x = rect.left();
        auto put = [&](const QString& s, const QFont& font, const QColor& color) {
            const QFontMetricsF metrics(font);
            const double room = std::max(0.0, stateX - style::defaultSpacing - x);
            const double width = std::min(std::max<double>(minimumTextWidth, metrics.horizontalAdvance(s)), room);
            painter->setFont(font);
            painter->setPen(color);
            painter->drawText(QPointF(x, baseline), metrics.elidedText(s, Qt::ElideRight, width));
            x += width + style::defaultSpacing;
        };
        put(QString::fromStdString(entry.type), big, Qt::black);
        put("(" + QString::fromStdString(entry.shortDescription) + ")", small, Styles::gray());
        painter->setFont(big);
        painter->setPen(Qt::black);
        painter->drawText(QPointF(stateX, baseline), bigMetrics.elidedText(state, Qt::ElideRight, stateWidth));
        developer::paintDivider(*painter, rect);
        paintFocus(*painter, option);
        painter->restore();
    }

protected:
    int measure(const QModelIndex&, int) const override {
        return std::max(QFontMetrics(regular(16)).height(), QFontMetrics(regular(12)).height()) + 1;
    }

private:
    UploadQueueView& view_;
};

} // namespace
} // namespace upload_queue_stream_window

upload_queue_stream_window::DebugWorkItem upload_queue_stream_window::DebugWorkItem::from(const std::shared_ptr<zudevoz::BaseWorkItem>& item) {
    upload_queue_stream_window::DebugWorkItem entry;
    entry.id = item->id;
    entry.state = std::string(zudevoz::BaseWorkItem::description(item->state()));
    if (auto moment = std::dynamic_pointer_cast<zudevoz::MomentWorkItem>(item)) {
        std::size_t snapshots = 0;
        moment->locked([&] { snapshots = moment->item ? moment->item->snapshots.size() : 0; });
        entry.type = "Moment Work Item";
        entry.shortDescription = std::to_string(snapshots) + " Snapshots";
        entry.focusedView = [moment] { return upload_queue_stream_window::momentView(upload_queue_stream_window::copyOf(*moment)); };
    } else if (auto batch = std::dynamic_pointer_cast<zudevoz::EventWorkItem>(item)) {
        const auto events = upload_queue_stream_window::copyOf(*batch);
        std::size_t semantic = 0, withSnapshot = 0;
        for (const auto& e : events) {
            if (e.type != zudevoz::Event::Type::semantic) continue;
            ++semantic;
            if (e.snapshotId) ++withSnapshot;
        }
        entry.type = "Event Work Item";
        entry.shortDescription = std::to_string(events.size()) + " Events";
        entry.focusedView = [batch, withSnapshot, semantic] { return upload_queue_stream_window::eventBatchView(upload_queue_stream_window::copyOf(*batch), withSnapshot, semantic); };
    } else if (auto audio = std::dynamic_pointer_cast<zudevoz::AudioRecordingWorkItem>(item)) {
        std::string name = "audio_record_no_item_name";
        std::int64_t duration = 0;
        audio->locked([&] {
            if (!audio->item) return;
            if (audio->item->name) name = *audio->item->name;
            duration = audio->item->duration;
        });
        entry.type = "Audio Recording Work Item";
        entry.shortDescription = name + " uploaded (" + std::to_string(duration) + "s)";
        entry.focusedView = [] { return new QWidget; };
    } else {
        entry.type = "Unknown";
        entry.focusedView = [] { return new QWidget; };
    }
    return entry;
}

std::shared_ptr<UploadQueueView::ViewModel> UploadQueueView::ViewModel::make() {
    std::shared_ptr<ViewModel> model(new ViewModel());
    std::weak_ptr<ViewModel> weak = model;
    // Every second on the platform clock, on the main queue; the first read comes a second from now.
    model->timer_ = ClockTimer::scheduled(1.0, true, DispatchQueue::main(), [weak] {
        if (auto self = weak.lock()) self->refreshStatus();
    });
    // Published on the queue's threads, sometimes under its locks: only the
    // hop to the main queue happens there, one block per item, in order.
    model->anyCancellable_ = zudevoz::UploadQueue::publisher().sink([weak](const std::shared_ptr<zudevoz::BaseWorkItem>& item) {
        DispatchQueue::main().async([weak, item] {
            if (auto self = weak.lock()) self->receive(item);
        });
    });
    zudevoz::UploadQueue::getInitialState();
    return model;
}

UploadQueueView::ViewModel::ViewModel()
    : uploadQueue([](const upload_queue_stream_window::DebugWorkItem& e) { return QString::fromStdString(e.type + " (" + e.shortDescription + ") " + e.state); }) {}

void UploadQueueView::ViewModel::refreshStatus() {
    auto& queue = zudevoz::UploadQueue::shared();
    uploadQueueState.send(queue.state());
    uploadQueueCount.send(queue.nextSerial() - 1);
}

void UploadQueueView::ViewModel::receive(const std::shared_ptr<zudevoz::BaseWorkItem>& item) {
    upload_queue_stream_window::DebugWorkItem entry = upload_queue_stream_window::DebugWorkItem::from(item);
    if (auto at = uploadQueue.findFirst([&](const upload_queue_stream_window::DebugWorkItem& e) { return e.id == entry.id; })) {
        uploadQueue.replace(*at, std::move(entry));
        return;
    }
    uploadQueue.appendBounded(std::move(entry), maxBufferDepth);
}

void UploadQueueView::ViewModel::select(int row) {
    if (row < 0 || row >= uploadQueue.rowCount()) return;
    selectedWorkItem.send(uploadQueue.shown(row));
}

QString UploadQueueView::stateText(const std::optional<zudevoz::UploadQueue::State>& state) {
    return state ? developer::qtext(zudevoz::UploadQueue::rawValue(*state)) : QStringLiteral("N/A");
}

UploadQueueView::UploadQueueView(std::shared_ptr<ViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)) {
    auto* listColumn = new QWidget;
    auto* column = new QVBoxLayout(listColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto status = [&](const char* objectName) {
        auto* l = new QLabel(listColumn);
        l->setObjectName(objectName);
        l->setTextFormat(Qt::PlainText);
        l->setFont(upload_queue_stream_window::regular(16));
        style::setTextColor(*l, Qt::black);
        l->setMinimumWidth(upload_queue_stream_window::minimumTextWidth);
        column->addWidget(l);
        return l;
    };
    state_ = status("uploadQueueState");
    count_ = status("uploadQueueCount");
    list_ = new developer::RowList(listColumn);
    list_->setObjectName("workItemList");
    list_->setItemDelegate(new upload_queue_stream_window::WorkItemDelegate(*list_, *this));
    list_->setModel(&viewModel_->uploadQueue);
    list_->onRowPicked = [this](int row) { viewModel_->select(row); };
    column->addWidget(list_, 1);

    detail_ = developer::detailArea("workItemDetail");
    developer::placeListAndDetail(*this, listColumn, detail_);

    viewModel_->uploadQueueState.sink([this](const auto&) { renderStatus(); }).store(subs_);
    viewModel_->uploadQueueCount.sink([this](const auto&) { renderStatus(); }).store(subs_);
    viewModel_->selectedWorkItem.sink([this](const std::optional<upload_queue_stream_window::DebugWorkItem>& selected) {
        renderDetail(selected);
        list_->viewport()->update();
    }).store(subs_);
}

void UploadQueueView::renderStatus() {
    state_->setText("Upload Queue State: " + stateText(viewModel_->uploadQueueState.value()));
    count_->setText("# of items in queue: " + QString::number(viewModel_->uploadQueueCount.value().value_or(0)));
}

void UploadQueueView::renderDetail(const std::optional<upload_queue_stream_window::DebugWorkItem>& selected) {
    QVBoxLayout* layout = nullptr;
    QWidget* content = upload_queue_stream_window::column(upload_queue_stream_window::detailSpacing, layout);
    content->setObjectName("workItemDetailContent");
    if (selected) {
        auto* type = new QLabel(QString::fromStdString(selected->type), content);
        type->setObjectName("detailType");
        type->setFont(upload_queue_stream_window::regular(24));
        style::setTextColor(*type, Qt::black);
        type->setContentsMargins(0, upload_queue_stream_window::detailTopPadding, 0, 0);
        layout->addWidget(type);
        auto* id = upload_queue_stream_window::label("ID: " + QString::fromStdString(selected->id), content);
        id->setObjectName("detailId");
        layout->addWidget(id);
        auto* summary = upload_queue_stream_window::label(QString::fromStdString(selected->shortDescription), content);
        summary->setObjectName("detailSummary");
        layout->addWidget(summary);
        auto* state = upload_queue_stream_window::label("State: " + QString::fromStdString(selected->state), content);
        state->setObjectName("detailState");
        layout->addWidget(state);
        if (selected->focusedView) layout->addWidget(selected->focusedView());
    }
    layout->addStretch(1);
    detail_->setWidget(content);
    detail_->setVisible(selected.has_value());
}

UploadQueueStreamWindow::UploadQueueStreamWindow()
    : DeveloperWindow(QStringLiteral("uploadQueueStreamWindow"), QStringLiteral("Upload Queue"), wideSize, Kind::panel) {
    view_ = new UploadQueueView(UploadQueueView::ViewModel::make());
    setContent(view_);
}

} // namespace velmora::app
