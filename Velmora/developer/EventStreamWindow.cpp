#include "Velmora/developer/EventStreamWindow.h"

#include <cmath>
#include <unordered_map>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Style.h"
#include "Velmora/ui/helpers/Styles.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "Zudevoz/events/Events.h"

namespace velmora::app {

namespace {

using DebugEvent = EventStreamView::DebugEvent;

constexpr int iconSize = 20;
constexpr int detailTopPadding = 20;
constexpr int detailSpacing = 20;
constexpr int fieldSpacing = 5;
constexpr int minimumTextWidth = 50;

QFont regular(double size) { return style::font("MatterSQTrial-Regular", size); }
QFont light(double size) { return style::font("MatterSQTrial-Light", size); }
QString text(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QLabel* label(const QString& s, const QFont& font, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(s, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    style::setTextColor(*l, color);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

class EventRowDelegate : public developer::RowDelegate {
public:
    EventRowDelegate(developer::RowList& list, EventStreamView& view) : RowDelegate(list), view_(view) {}

    // The rows are drawn another way: everything measured and laid out again.
    void modeChanged() {
        forgetHeights();
        sentences_.clear();
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const DebugEvent& event = at(index);
        const QRect rect = option.rect;
        painter->save();
        const auto selected = view_.viewModel().selectedEvent.value();
        if (selected && selected->id == event.id) developer::paintHighlight(*painter, rect);
        const QRect line(rect.left(), rect.top(), rect.width(), rect.height() - 1);
        if (view_.viewModel().plainEnglishMode.value()) paintSentence(*painter, line, event, option.widget);
        else paintTechnical(*painter, line, event);
        developer::paintDivider(*painter, rect);
        paintFocus(*painter, option);
        painter->restore();
    }

protected:
    int measure(const QModelIndex& index, int width) const override {
        const DebugEvent& event = at(index);
        if (!view_.viewModel().plainEnglishMode.value()) {
            const QFontMetrics big(regular(16)), small(regular(12));
            return std::max(big.height(), small.height()) + 1;
        }
        const auto& sentence = sentenceOf(event, width);
        return int(std::max<double>(iconsWidth(event) > 0 ? iconSize : 0, sentence.height)) + 1;
    }
    std::optional<std::int64_t> key(const QModelIndex& index) const override { return at(index).id; }

private:
    struct Sentence {
        int width = -1;
        double height = 0;
        std::shared_ptr<QTextLayout> layout;
    };

    const DebugEvent& at(const QModelIndex& index) const { return view_.viewModel().eventStream.at(index.row()); }

    static int iconsWidth(const DebugEvent& event) {
        const auto n = int(EventStreamView::iconApplications(event.json).size());
        return n == 0 ? 0 : n * iconSize + n * style::defaultSpacing;
    }

    // Laid out once per width and kept while the row lives.
    const Sentence& sentenceOf(const DebugEvent& event, int width) const {
        auto& kept = sentences_[event.id];
        const int textWidth = std::max(1, width - iconsWidth(event));
        if (kept.width != textWidth || !kept.layout) {
            kept.layout = developer::layoutText(developer::sentenceRuns(event.description), regular(16), textWidth, kept.height);
            kept.width = textWidth;
        }
        if (sentences_.size() > 2 * EventStreamView::ViewModel::maxBufferDepth + 16) prune();
        return kept;
    }

    // Sentences of rows no longer listed go.
    void prune() const {
        const auto& rows = view_.viewModel().eventStream.rows();
        if (rows.empty()) {
            sentences_.clear();
            return;
        }
        const std::int64_t oldest = rows.front().id;
        std::erase_if(sentences_, [oldest](const auto& entry) { return entry.first < oldest; });
    }

    void paintSentence(QPainter& painter, const QRect& rect, const DebugEvent& event, const QWidget* widget) const {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
        int x = rect.left();
        for (const auto& app : EventStreamView::iconApplications(event.json)) {
            const QPixmap icon = developer::iconOrDefault(app, iconSize, ratio);
            const QSizeF size = icon.deviceIndependentSize();
            const QPointF at(x + (iconSize - size.width()) / 2, rect.top() + (rect.height() - size.height()) / 2);
            painter.drawPixmap(at, icon);
            x += iconSize + style::defaultSpacing;
        }
        const Sentence& sentence = sentenceOf(event, rect.width());
        painter.setPen(Qt::black);
        const double y = rect.top() + (rect.height() - sentence.height) / 2;
        sentence.layout->draw(&painter, QPointF(x, std::floor(y)));
    }

    void paintTechnical(QPainter& painter, const QRect& rect, const DebugEvent& event) const {
        const QFont big = regular(16), small = regular(12);
        const QFontMetricsF bigMetrics(big), smallMetrics(small);
        // One baseline for all four texts, under the taller font's ascent.
        const double baseline = rect.top() + (rect.height() - bigMetrics.height()) / 2 + bigMetrics.ascent();
        const QColor gray = Styles::gray();
        double x = rect.left();
        auto put = [&](const QString& s, const QFont& font, const QColor& color, double maxWidth) {
            const QFontMetricsF metrics(font);
            const double natural = metrics.horizontalAdvance(s);
            const double width = std::min(std::max<double>(minimumTextWidth, natural), std::max(0.0, maxWidth));
            painter.setFont(font);
            painter.setPen(color);
            painter.drawText(QPointF(x, baseline), metrics.elidedText(s, Qt::ElideRight, width));
            x += width + style::defaultSpacing;
        };
        const QString sensor = text(zudevoz::rawValue(event.sensor));
        const double sensorWidth = std::max<double>(minimumTextWidth, smallMetrics.horizontalAdvance(sensor));
        const double room = rect.right() - sensorWidth - style::defaultSpacing;
        put(view_.dateFormatter().string(event.timestamp), small, gray, room - x);
        put(QStringLiteral("(%1)").arg(event.id), small, gray, room - x);
        put(text(event.name.rawValue()), big, Qt::black, room - x);
        painter.setFont(small);
        painter.setPen(Qt::black);
        const QString shown = smallMetrics.elidedText(sensor, Qt::ElideRight, sensorWidth);
        painter.drawText(QPointF(rect.right() + 1 - smallMetrics.horizontalAdvance(shown), baseline), shown);
    }

    EventStreamView& view_;
    mutable std::unordered_map<std::int64_t, Sentence> sentences_;
};

} // namespace

std::vector<std::string> EventStreamView::iconApplications(const JSON& metadata) {
    if (auto app = metadata["app"].string()) return {*app};
    const auto from = metadata["fromApp"].string();
    const auto to = metadata["toApp"].string();
    if (from && to) {
        if (*from == *to) return {*to};
        return {*from, *to};
    }
    return {};
}

QString EventStreamView::valueText(const JSON& value) {
    if (auto s = value.string()) return QString::fromStdString(*s);
    if (value.type() == JSON::Type::array || value.type() == JSON::Type::dictionary)
        return QString::fromStdString(value.rawString(WritingOptions{.withoutEscapingSlashes = true}).value_or(""));
    return QString::fromStdString(value.rawString().value_or(""));
}

DebugEvent DebugEvent::from(const zudevoz::Event& event) {
    return {event.id,     event.name,   event.dorId,   event.timestamp,
            event.type,   event.sensor, event.description(), event.metadata.load()};
}

std::shared_ptr<EventStreamView::ViewModel> EventStreamView::ViewModel::make() {
    std::shared_ptr<ViewModel> model(new ViewModel());
    // The log publishes on its own queue: each event goes to the main queue
    // on its own, in order, and is dropped there once the model is gone.
    std::weak_ptr<ViewModel> weak = model;
    model->anyCancellable_ = zudevoz::Events::publisher().sink([weak](const std::shared_ptr<zudevoz::Event>& event) {
        DispatchQueue::main().async([weak, event] {
            if (auto self = weak.lock()) self->receive(*event);
        });
    });
    return model;
}

EventStreamView::ViewModel::ViewModel()
    : eventStream([](const DebugEvent& e) { return QString::fromStdString(e.description); }) {}

void EventStreamView::ViewModel::receive(const zudevoz::Event& event) {
    eventStream.appendBounded(DebugEvent::from(event), maxBufferDepth);
}

void EventStreamView::ViewModel::clearHistory() {
    eventStream.clear();
    selectedEvent.send(std::nullopt);
}

void EventStreamView::ViewModel::select(int row) {
    if (row < 0 || std::size_t(row) >= eventStream.size()) return;
    selectedEvent.send(eventStream.at(row));
}

EventStreamView::EventStreamView(std::shared_ptr<ViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)) {
    auto* listColumn = new QWidget;
    auto* column = new QVBoxLayout(listColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(style::defaultSpacing);
    mode_ = new QCheckBox(QStringLiteral("Plain English Mode"), listColumn);
    mode_->setObjectName("plainEnglishMode");
    mode_->setFont(regular(16));
    style::setTextColor(*mode_, Qt::black);
    mode_->setCursor(Qt::PointingHandCursor);
    connect(mode_, &QCheckBox::toggled, this, [this](bool on) {
        if (viewModel_->plainEnglishMode.value() != on) viewModel_->plainEnglishMode.send(on);
    });
    header->addWidget(mode_, 1);
    auto* clearText = new QLabel(QStringLiteral("🗑 Clear history"));
    clearText->setFont(style::font("MatterSQTrial-Bold", 16));
    style::setTextColor(*clearText, Qt::black);
    auto* clear = new VmButton(clearText, nullptr, [this] { viewModel_->clearHistory(); }, std::nullopt, std::nullopt, listColumn);
    clear->setObjectName("clearHistory");
    clear->setAccessibleName(QStringLiteral("Clear history"));
    header->addWidget(clear);
    column->addLayout(header);

    list_ = new developer::RowList(listColumn);
    list_->setObjectName("eventList");
    auto* delegate = new EventRowDelegate(*list_, *this);
    list_->setItemDelegate(delegate);
    list_->setModel(&viewModel_->eventStream);
    list_->onRowPicked = [this](int row) { viewModel_->select(row); };
    column->addWidget(list_, 1);

    detail_ = new QScrollArea;
    detail_->setObjectName("eventDetail");
    detail_->setFrameShape(QFrame::NoFrame);
    detail_->setWidgetResizable(true);
    detail_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detail_->viewport()->setAutoFillBackground(false);

    auto* columns = new developer::SplitColumns(listColumn, detail_, 0.65, 0.3, style::defaultSpacing, 0, this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(columns);

    viewModel_->plainEnglishMode.sink([this, delegate](bool on) {
        mode_->setChecked(on);
        delegate->modeChanged();
        list_->relayout();
        list_->viewport()->update();
    }).store(subs_);
    viewModel_->selectedEvent.sink([this](const std::optional<DebugEvent>& selected) {
        renderDetail(selected);
        list_->viewport()->update();
    }).store(subs_);
}

void EventStreamView::renderDetail(const std::optional<DebugEvent>& selected) {
    auto* content = new QWidget;
    content->setObjectName("eventDetailContent");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(detailSpacing);
    if (selected) {
        auto* name = label(text(selected->name.rawValue()), regular(24), Qt::black, content);
        name->setObjectName("detailName");
        name->setContentsMargins(0, detailTopPadding, 0, 0);
        column->addWidget(name);

        auto* fields = new QVBoxLayout;
        fields->setContentsMargins(0, 0, 0, 0);
        fields->setSpacing(fieldSpacing);
        auto line = [&](const QString& s, const char* objectName) {
            auto* l = label(s, light(16), Qt::black, content);
            l->setObjectName(objectName);
            fields->addWidget(l);
        };
        line("Timestamp: " + dateFormatter_.string(selected->timestamp), "detailTimestamp");
        line("Type: " + text(zudevoz::rawValue(selected->type)), "detailType");
        line("Sensor: " + text(zudevoz::rawValue(selected->sensor)), "detailSensor");
        line("DOR ID: " + (selected->dorId ? QString::fromStdString(*selected->dorId) : QStringLiteral("N/A")), "detailDorId");
        const JSON& metadata = selected->json;
        if (metadata.type() == JSON::Type::dictionary && !metadata.isEmpty()) {
            auto* heading = label(QStringLiteral("Metadata:"), light(14), Styles::gray(), content);
            heading->setObjectName("detailMetadata");
            fields->addWidget(heading);
            for (const auto& [key, value] : metadata) {
                auto* row = new QHBoxLayout;
                row->setContentsMargins(0, 0, 0, 0);
                row->setSpacing(style::defaultSpacing);
                auto* k = label(QString::fromStdString(key), light(14), Styles::gray(), content);
                k->setObjectName("metadataKey");
                k->setMinimumWidth(minimumTextWidth);
                auto* v = label(EventStreamView::valueText(value), light(14), Styles::gray(), content);
                v->setObjectName("metadataValue");
                v->setMinimumWidth(minimumTextWidth);
                row->addWidget(k, 0, Qt::AlignTop);
                row->addWidget(v, 1, Qt::AlignTop);
                fields->addLayout(row);
            }
        }
        column->addLayout(fields);
    }
    column->addStretch(1);
    detail_->setWidget(content);
    content->setAutoFillBackground(false);
}

EventStreamWindow::EventStreamWindow()
    : DeveloperWindow(QStringLiteral("eventStreamWindow"), QStringLiteral("Event Stream"), wideSize, Kind::panel) {
    view_ = new EventStreamView(EventStreamView::ViewModel::make());
    setContent(view_);
}

} // namespace velmora::app
