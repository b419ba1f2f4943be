#include "Velmora/developer/EventStreamWindow.h"

#include <cmath>
#include <unordered_map>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStaticText>
#include <QTextLayout>
#include <QVBoxLayout>

#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Style.h"
#include "Velmora/ui/helpers/Styles.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "Zudevoz/events/Events.h"

namespace velmora::app {

namespace event_stream_window {
namespace {

using DebugEvent = EventStreamView::DebugEvent;

constexpr int iconSize = 20;
// A row shows at most two icons (from and to); every sentence starts after both places.
constexpr int kIconSlots = 2;
constexpr int kSentenceX = kIconSlots * (iconSize + style::defaultSpacing);
constexpr int detailTopPadding = 20;
constexpr int detailSpacing = 20;
constexpr int fieldSpacing = 5;
constexpr int minimumTextWidth = 50;

QFont regular(double size) { return style::font("MatterSQTrial-Regular", size); }
QFont light(double size) { return style::font("MatterSQTrial-Light", size); }

const QFont& bigFont() {
    static const QFont font = regular(16);
    return font;
}
const QFont& smallFont() {
    static const QFont font = regular(12);
    return font;
}

// Rows are drawn from what was worked out for them once per width: the
// sentence laid out with its icons, or the technical texts already placed
// and elided. Nothing of the event is read again while drawing.
class EventRowDelegate : public developer::RowDelegate {
public:
    EventRowDelegate(developer::RowList& list, EventStreamView& view) : RowDelegate(list), view_(view) {}

    // The rows are drawn another way: everything measured and laid out again.
    void setPlainEnglish(bool plain) {
        plain_ = plain;
        forgetHeights();
        drawn_.clear();
    }
    void setSelected(std::optional<std::int64_t> id) { selected_ = id; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const DebugEvent& event = at(index);
        const QRect rect = option.rect;
        const Drawn& drawn = drawnOf(event, rect.width(), option.widget);
        painter->save();
        if (selected_ == event.id) developer::paintHighlight(*painter, rect);
        const QRect line(rect.left(), rect.top(), rect.width(), rect.height() - 1);
        if (plain_) {
            // Two icon places on every row, a lone icon in the second: the sentences start level.
            int x = line.left() + (kIconSlots - int(drawn.icons.size())) * (iconSize + style::defaultSpacing);
            for (const auto& icon : drawn.icons) {
                const QSizeF size = icon.deviceIndependentSize();
                painter->drawPixmap(QPointF(x + (iconSize - size.width()) / 2, line.top() + (line.height() - size.height()) / 2), icon);
                x += iconSize + style::defaultSpacing;
            }
            painter->setPen(Qt::black);
            drawn.sentence->draw(painter, QPointF(line.left() + kSentenceX, std::floor(line.top() + (line.height() - drawn.height) / 2)));
        } else {
            // One baseline for all four texts, under the taller font's ascent.
            static const QFontMetricsF big(bigFont());
            const double baseline = line.top() + (line.height() - big.height()) / 2 + big.ascent();
            static const QFontMetricsF small(smallFont());
            for (const auto& piece : drawn.pieces) {
                painter->setFont(piece.big ? bigFont() : smallFont());
                painter->setPen(piece.color);
                const double ascent = piece.big ? big.ascent() : small.ascent();
                painter->drawStaticText(QPointF(line.left() + piece.x, baseline - ascent), piece.text);
            }
        }
        developer::paintDivider(*painter, rect);
        paintFocus(*painter, option);
        painter->restore();
    }

protected:
    int measure(const QModelIndex& index, int width) const override {
        const Drawn& drawn = drawnOf(at(index), width, nullptr);
        if (!plain_) {
            static const int height = std::max(QFontMetrics(bigFont()).height(), QFontMetrics(smallFont()).height()) + 1;
            return height;
        }
        return int(std::max<double>(drawn.icons.empty() ? 0 : iconSize, drawn.height)) + 1;
    }
    std::optional<std::int64_t> key(const QModelIndex& index) const override { return at(index).id; }

private:
    struct Piece {
        QStaticText text;
        double x;
        bool big;
        QColor color;
    };
    struct Drawn {
        int width = -1;
        double height = 0;
        std::shared_ptr<QTextLayout> sentence;
        std::vector<QPixmap> icons;
        std::vector<Piece> pieces;
    };

    const DebugEvent& at(const QModelIndex& index) const { return view_.viewModel().eventStream.shown(index.row()); }

    const Drawn& drawnOf(const DebugEvent& event, int width, const QWidget* widget) const {
        auto& drawn = drawn_[event.id];
        if (drawn.width == width) return drawn;
        drawn = Drawn{};
        drawn.width = width;
        if (plain_) {
            const qreal ratio = widget ? widget->devicePixelRatioF() : view_.devicePixelRatioF();
            for (const auto& app : EventStreamView::iconApplications(event.json))
                drawn.icons.push_back(developer::iconOrDefault(app, iconSize, ratio));
            drawn.sentence = developer::layoutText(developer::sentenceRuns(event.description), bigFont(), std::max(1, width - kSentenceX),
                                                   drawn.height);
        } else {
            placeTechnical(drawn, event, width);
        }
        if (drawn_.size() > 2 * EventStreamView::ViewModel::maxBufferDepth + 16) prune();
        return drawn_[event.id];
    }

    // Laid out once, drawn many times.
    static QStaticText staticText(const QString& s, bool isBig) {
        QStaticText text(s);
        text.setTextFormat(Qt::PlainText);
        text.prepare(QTransform(), isBig ? bigFont() : smallFont());
        return text;
    }

    // Time, id and name from the left, each at least 50 wide; the sensor at the right end.
    void placeTechnical(Drawn& drawn, const DebugEvent& event, int width) const {
        static const QFontMetricsF big(bigFont()), small(smallFont());
        const QColor gray = Styles::gray();
        const QString sensor = developer::qtext(zudevoz::rawValue(event.sensor));
        const double sensorWidth = std::min<double>(width, std::max<double>(minimumTextWidth, small.horizontalAdvance(sensor)));
        const double room = width - sensorWidth - style::defaultSpacing;
        double x = 0;
        auto put = [&](const QString& s, bool isBig, const QColor& color) {
            const QFontMetricsF& metrics = isBig ? big : small;
            const double w = std::min(std::max<double>(minimumTextWidth, metrics.horizontalAdvance(s)), std::max(0.0, room - x));
            drawn.pieces.push_back({staticText(metrics.elidedText(s, Qt::ElideRight, w), isBig), x, isBig, color});
            x += w + style::defaultSpacing;
        };
        put(view_.dateFormatter().string(event.timestamp), false, gray);
        put(QStringLiteral("(%1)").arg(event.id), false, gray);
        put(developer::qtext(event.name.rawValue()), true, Qt::black);
        const QString shown = small.elidedText(sensor, Qt::ElideRight, sensorWidth);
        drawn.pieces.push_back({staticText(shown, false), width - small.horizontalAdvance(shown), false, Qt::black});
    }

    // What was worked out for rows no longer listed goes.
    void prune() const {
        const auto& rows = view_.viewModel().eventStream.rows();
        if (rows.empty()) {
            drawn_.clear();
            return;
        }
        const std::int64_t oldest = rows.front().id;
        std::erase_if(drawn_, [oldest](const auto& entry) { return entry.first < oldest; });
    }

    EventStreamView& view_;
    bool plain_ = true;
    std::optional<std::int64_t> selected_;
    mutable std::unordered_map<std::int64_t, Drawn> drawn_;
};

} // namespace
} // namespace event_stream_window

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

event_stream_window::DebugEvent event_stream_window::DebugEvent::from(const zudevoz::Event& event) {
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
    : eventStream([](const event_stream_window::DebugEvent& e) { return QString::fromStdString(e.description); }) {}

void EventStreamView::ViewModel::receive(const zudevoz::Event& event) {
    eventStream.appendBounded(event_stream_window::DebugEvent::from(event), maxBufferDepth);
}

void EventStreamView::ViewModel::clearHistory() {
    eventStream.clear();
    selectedEvent.send(std::nullopt);
}

void EventStreamView::ViewModel::select(int row) {
    if (row < 0 || row >= eventStream.rowCount()) return;
    selectedEvent.send(eventStream.shown(row));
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
    mode_->setFont(event_stream_window::regular(16));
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
    auto* delegate = new event_stream_window::EventRowDelegate(*list_, *this);
    list_->setItemDelegate(delegate);
    list_->setModel(&viewModel_->eventStream);
    list_->onRowPicked = [this](int row) { viewModel_->select(row); };
    column->addWidget(list_, 1);

    detail_ = developer::detailArea("eventDetail");
    developer::placeListAndDetail(*this, listColumn, detail_);

    viewModel_->plainEnglishMode.sink([this, delegate](bool on) {
        mode_->setChecked(on);
        delegate->setPlainEnglish(on);
        list_->relayout();
        list_->viewport()->update();
    }).store(subs_);
    viewModel_->selectedEvent.sink([this, delegate](const std::optional<event_stream_window::DebugEvent>& selected) {
        delegate->setSelected(selected ? std::optional(selected->id) : std::nullopt);
        renderDetail(selected);
        list_->viewport()->update();
    }).store(subs_);
}

void EventStreamView::renderDetail(const std::optional<event_stream_window::DebugEvent>& selected) {
    auto* content = new QWidget;
    content->setObjectName("eventDetailContent");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(event_stream_window::detailSpacing);
    if (selected) {
        auto* name = developer::textLabel(developer::qtext(selected->name.rawValue()), event_stream_window::regular(24), Qt::black, "detailName", content);
        name->setContentsMargins(0, event_stream_window::detailTopPadding, 0, 0);
        column->addWidget(name);

        auto* fields = new QVBoxLayout;
        fields->setContentsMargins(0, 0, 0, 0);
        fields->setSpacing(event_stream_window::fieldSpacing);
        auto line = [&](const QString& s, const char* objectName) {
            fields->addWidget(developer::textLabel(s, event_stream_window::light(16), Qt::black, objectName, content));
        };
        line("Timestamp: " + dateFormatter_.string(selected->timestamp), "detailTimestamp");
        line("Type: " + developer::qtext(zudevoz::rawValue(selected->type)), "detailType");
        line("Sensor: " + developer::qtext(zudevoz::rawValue(selected->sensor)), "detailSensor");
        line("DOR ID: " + (selected->dorId ? QString::fromStdString(*selected->dorId) : QStringLiteral("N/A")), "detailDorId");
        const JSON& metadata = selected->json;
        if (metadata.type() == JSON::Type::dictionary && !metadata.isEmpty()) {
            fields->addWidget(developer::textLabel(QStringLiteral("Metadata:"), event_stream_window::light(14), Styles::gray(), "detailMetadata", content));
            for (const auto& [key, value] : metadata) {
                auto* row = new QHBoxLayout;
                row->setContentsMargins(0, 0, 0, 0);
                row->setSpacing(style::defaultSpacing);
                auto* k = developer::textLabel(QString::fromStdString(key), event_stream_window::light(14), Styles::gray(), "metadataKey", content);
                k->setMinimumWidth(event_stream_window::minimumTextWidth);
                auto* v = developer::textLabel(EventStreamView::valueText(value), event_stream_window::light(14), Styles::gray(), "metadataValue", content);
                v->setMinimumWidth(event_stream_window::minimumTextWidth);
                row->addWidget(k, 0, Qt::AlignTop);
                row->addWidget(v, 1, Qt::AlignTop);
                fields->addLayout(row);
            }
        }
        column->addLayout(fields);
    }
    column->addStretch(1);
    detail_->setWidget(content);
    detail_->setVisible(selected.has_value());
    content->setAutoFillBackground(false);
}

EventStreamWindow::EventStreamWindow()
    : DeveloperWindow(QStringLiteral("eventStreamWindow"), QStringLiteral("Event Stream"), wideSize, Kind::panel) {
    view_ = new EventStreamView(EventStreamView::ViewModel::make());
    setContent(view_);
}

} // namespace velmora::app
