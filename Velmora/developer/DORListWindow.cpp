#include "Velmora/developer/DORListWindow.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Velmora/ui/helpers/Style.h"
#include "Velmora/ui/helpers/Styles.h"
#include "Zudevoz/capture/LinkText.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/StringHelpers.h"
#include "Zudevoz/capture/DORManager.h"

namespace velmora::app {

namespace dor_list_window {
namespace {

using Row = DORListView::Row;
using zudevoz::DOR;

constexpr int iconSize = 30;
constexpr int idWidth = 80;
constexpr int frontmostWidth = 80;
constexpr int minimumTextWidth = 50;
constexpr int detailTrailingPadding = 10;
constexpr int detailSpacing = 20;
constexpr int headerTopPadding = 20;
constexpr int fieldSpacing = 5;
// Up to this length the extracted text is one label; longer texts are rows
// of a list of this height.
constexpr qsizetype longTextLength = 20000;
constexpr int longTextHeight = 320;

QFont regular(double size) { return style::font("MatterSQTrial-Regular", size); }
QFont light(double size) { return style::font("MatterSQTrial-Light", size); }


// "sender:body": the sender's name when it is a text, else its id as text.
QString messageLine(const JSON& message) {
    const JSON from = message["from"];
    const auto name = from["name"].string();
    const std::string sender = name ? *name : from["id"].stringValue();
    return QString::fromStdString(sender) + ":" + QString::fromStdString(message["body"].stringValue());
}

class DORRowDelegate : public developer::RowDelegate {
public:
    DORRowDelegate(developer::RowList& list, DORListView& view) : RowDelegate(list), view_(view) {
        auto& dors = view_.viewModel().dors;
        const auto again = [this] { idColumn_ = -1; };
        connect(&dors, &QAbstractItemModel::modelReset, this, again);
        connect(&dors, &QAbstractItemModel::rowsInserted, this, again);
        connect(&dors, &QAbstractItemModel::rowsRemoved, this, again);
        connect(&dors, &QAbstractItemModel::dataChanged, this, again);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const Row& row = view_.viewModel().dors.shown(index.row());
        const DOR& dor = *row.dor;
        const QRect rect = option.rect;
        painter->save();
        const auto selected = view_.viewModel().selectedDOR.value();
        if (selected && selected->id == dor.id) developer::paintHighlight(*painter, rect);
        const QRect line(rect.left(), rect.top(), rect.width(), rect.height() - 1);
        const QFont big = regular(16), small = regular(12);
        const QFontMetricsF bigMetrics(big), smallMetrics(small);
        const double baseline = line.top() + (line.height() - bigMetrics.height()) / 2 + bigMetrics.ascent();

        // The icon (or the bundle identifier) at the trailing end.
        const qreal ratio = option.widget ? option.widget->devicePixelRatioF() : 1.0;
        const auto icon = developer::installedIcon(dor.application, iconSize, ratio);
        const QString application = QString::fromStdString(dor.application);
        const double trailingWidth = icon ? iconSize : std::max<double>(minimumTextWidth, smallMetrics.horizontalAdvance(application));
        const double trailingX = std::max<double>(line.left(), line.right() + 1 - trailingWidth);
        if (icon) {
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            const QSizeF size = icon->deviceIndependentSize();
            painter->drawPixmap(QPointF(trailingX + (iconSize - size.width()) / 2, line.top() + (line.height() - size.height()) / 2), *icon);
        } else {
            painter->setFont(small);
            painter->setPen(Qt::black);
            const QString shown = smallMetrics.elidedText(application, Qt::ElideRight, trailingWidth);
            painter->drawText(QPointF(line.right() + 1 - smallMetrics.horizontalAdvance(shown), baseline), shown);
        }

        double x = line.left();
        auto put = [&](const QString& s, const QFont& font, const QColor& color, double minimum, double room) {
            const QFontMetricsF metrics(font);
            const double width = std::min(std::max(minimum, metrics.horizontalAdvance(s)), std::max(0.0, room));
            painter->setFont(font);
            painter->setPen(color);
            painter->drawText(QPointF(x, baseline), metrics.elidedText(s, Qt::ElideRight, width));
            x += width + style::defaultSpacing;
        };
        const double end = trailingX - style::defaultSpacing;
        put(QString::fromStdString(dor.id), small, Styles::gray(), idColumn(smallMetrics), end - x);
        const QString frontmost = QStringLiteral("(Frontmost DOR)");
        const double frontmostRoom = row.frontmost ? std::max<double>(frontmostWidth, smallMetrics.horizontalAdvance(frontmost)) + style::defaultSpacing : 0;
        put(QString::fromStdString(dor.title), big, Qt::black, minimumTextWidth, end - x - frontmostRoom);
        if (row.frontmost) put(frontmost, small, Styles::gray(), frontmostWidth, end - x);
        developer::paintDivider(*painter, rect);
        paintFocus(*painter, option);
        painter->restore();
    }

protected:
    int measure(const QModelIndex&, int) const override {
        return std::max({iconSize, QFontMetrics(regular(16)).height(), QFontMetrics(regular(12)).height()}) + 1;
    }

private:
    // The ids as one column as wide as the widest listed: the titles start level.
    double idColumn(const QFontMetricsF& metrics) const {
        if (idColumn_ < 0) {
            idColumn_ = idWidth;
            const auto& dors = view_.viewModel().dors;
            for (int row = 0; row < dors.rowCount(); ++row)
                idColumn_ = std::max(idColumn_, std::ceil(metrics.horizontalAdvance(QString::fromStdString(dors.shown(row).dor->id))));
        }
        return idColumn_;
    }

    DORListView& view_;
    mutable double idColumn_ = -1;
};

} // namespace
} // namespace dor_list_window

std::shared_ptr<DORListView::ViewModel> DORListView::ViewModel::make() {
    std::shared_ptr<ViewModel> model(new ViewModel());
    model->self_ = model;
    // Every second on the platform clock, on the main queue; the first tick comes a second from now.
    model->timer_ = ClockTimer::scheduled(1.0, true, DispatchQueue::main(), [weak = model->self_] {
        if (auto self = weak.lock()) self->refresh();
    });
    return model;
}

DORListView::ViewModel::ViewModel()
    : dors([](const dor_list_window::Row& row) { return QString::fromStdString(row.dor->id + " " + row.dor->title); }) {}

void DORListView::ViewModel::refresh() {
    zudevoz::DORManager::dorsList([weak = self_](std::vector<std::shared_ptr<zudevoz::DOR>> records) {
        // Read here, once per list, on the manager's own queue: the main
        // thread never waits on that queue for it.
        const auto front = zudevoz::DORManager::frontmostDORSubject().value();
        std::optional<std::string> frontmostId;
        if (front) frontmostId = front->id;
        DispatchQueue::main().async([weak, records = std::move(records), frontmostId = std::move(frontmostId)]() mutable {
            if (auto self = weak.lock()) self->receive(std::move(records), std::move(frontmostId));
        });
    });
}

void DORListView::ViewModel::receive(std::vector<std::shared_ptr<zudevoz::DOR>> records, std::optional<std::string> frontmostId) {
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a->id > b->id; });
    std::vector<dor_list_window::Row> rows;
    rows.reserve(records.size());
    for (auto& record : records) {
        const bool frontmost = frontmostId && record->id == *frontmostId;
        rows.push_back({std::move(record), frontmost});
    }
    dors.assign(std::move(rows));
}

void DORListView::ViewModel::select(int row) {
    if (row < 0 || row >= dors.rowCount()) return;
    selectedDOR.send(dors.shown(row).dor);
}

DORListView::DORListView(std::shared_ptr<ViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)) {
    list_ = new developer::RowList;
    list_->setObjectName("dorList");
    list_->setUniformItemSizes(true);
    list_->setItemDelegate(new dor_list_window::DORRowDelegate(*list_, *this));
    list_->setModel(&viewModel_->dors);
    list_->onRowPicked = [this](int row) { viewModel_->select(row); };

    detail_ = developer::detailArea("dorDetail");
    developer::placeListAndDetail(*this, list_, detail_, dor_list_window::detailTrailingPadding);

    // Sent on the main thread only: drawn at once.
    viewModel_->selectedDOR.sink([this](const std::shared_ptr<zudevoz::DOR>& selected) {
        renderDetail(selected);
        list_->viewport()->update();
    }).store(subs_);
}

void DORListView::renderDetail(const std::shared_ptr<zudevoz::DOR>& selected) {
    auto* content = new QWidget;
    content->setObjectName("dorDetailContent");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(dor_list_window::detailSpacing);
    if (selected) {
        const zudevoz::DOR& dor = *selected;
        auto* header = new QHBoxLayout;
        header->setContentsMargins(0, 0, 0, 0);
        header->setSpacing(style::defaultSpacing);
        if (auto icon = developer::installedIcon(dor.application, dor_list_window::iconSize, devicePixelRatioF())) {
            auto* image = new QLabel(content);
            image->setObjectName("detailIcon");
            image->setFixedSize(dor_list_window::iconSize, dor_list_window::iconSize);
            image->setAlignment(Qt::AlignCenter);
            image->setPixmap(*icon);
            header->addWidget(image, 0, Qt::AlignVCenter);
        } else {
            auto* app = developer::textLabel(QString::fromStdString(dor.application), dor_list_window::regular(12), Qt::black, "detailApplication", content);
            app->setMinimumWidth(dor_list_window::minimumTextWidth);
            app->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            header->addWidget(app, 0, Qt::AlignVCenter);
        }
        auto* title = developer::textLabel(QString::fromStdString(dor.title), dor_list_window::regular(24), Qt::black, "detailTitle", content);
        title->setContentsMargins(0, dor_list_window::headerTopPadding, 0, 0);
        header->addWidget(title, 1);
        column->addLayout(header);

        auto* fields = new QVBoxLayout;
        fields->setContentsMargins(0, 0, 0, 0);
        fields->setSpacing(dor_list_window::fieldSpacing);
        auto line = [&](const QString& s, const char* objectName) {
            fields->addWidget(developer::textLabel(s, dor_list_window::light(16), Qt::black, objectName, content));
        };
        line("Type: " + developer::qtext(zudevoz::rawValue(dor.type)), "detailType");
        line("Deep Link: " + QString::fromStdString(zudevoz::linkText(dor.deepLink())), "detailDeepLink");
        line("Content Type: " + (dor.contentType ? developer::qtext(zudevoz::rawValue(*dor.contentType)) : QStringLiteral("Normal")),
             "detailContentType");
        line("Item Type: " + (dor.itemType ? developer::qtext(zudevoz::rawValue(*dor.itemType)) : QString()), "detailItemType");
        line("Sensor: " + developer::qtext(zudevoz::rawValue(dor.sensor)), "detailSensor");
        QFont heading = dor_list_window::light(14);
        heading.setBold(true);
        if (const auto extracted = dor.data["extracted"].string()) {
            fields->addWidget(developer::textLabel(QStringLiteral("Extracted:"), heading, Styles::gray(), "detailExtractedHeading", content));
            const QString whole = QString::fromStdString(*extracted);
            if (whole.size() <= dor_list_window::longTextLength) {
                fields->addWidget(developer::textLabel(whole, dor_list_window::light(14), Styles::gray(), "detailExtracted", content));
            } else {
                auto* rows = new developer::TextRows(split(whole, 1000), dor_list_window::light(14), Styles::gray(), content);
                rows->setObjectName("detailExtracted");
                rows->setFixedHeight(dor_list_window::longTextHeight);
                fields->addWidget(rows);
            }
        }
        if (dor.contentType == zudevoz::DOR::ContentType::thread) {
            fields->addWidget(developer::textLabel(QStringLiteral("Messages:"), heading, Styles::gray(), "detailMessagesHeading", content));
            for (const JSON& message : dor.data["messages"].arrayValue()) {
                auto* entry = new QWidget(content);
                entry->setObjectName("message");
                auto* stack = new QVBoxLayout(entry);
                stack->setContentsMargins(0, 0, 0, 0);
                stack->setSpacing(0);
                stack->addWidget(developer::textLabel(dor_list_window::messageLine(message), dor_list_window::light(14), Styles::gray(), "messageText", entry));
                auto* rule = new QWidget(entry);
                rule->setFixedHeight(1);
                style::setBackgroundColor(*rule, Qt::black);
                stack->addWidget(rule);
                fields->addWidget(entry);
            }
        }
        column->addLayout(fields);
    }
    column->addStretch(1);
    detail_->setWidget(content);
    detail_->setVisible(selected != nullptr);
}

DORListWindow::DORListWindow()
    : DeveloperWindow(QStringLiteral("dorListWindow"), QStringLiteral("DOR List"),
                      {DORListView::windowWidth, DORListView::windowHeight}, Kind::window) {
    view_ = new DORListView(DORListView::ViewModel::make());
    setContent(view_);
}

} // namespace velmora::app
