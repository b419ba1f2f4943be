#include "Velmora/developer/TelemetryPanel.h"

#include <QVBoxLayout>

#include "Velmora/developer/CopyableList.h"
#include "Velmora/ui/helpers/Style.h"
#include "Velmora/ui/helpers/Styles.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

QString TelemetryView::TelemetryEvent::title() const {
    return QString::number(id) + QStringLiteral(" - ") + QString::fromStdString(name);
}

std::optional<QString> TelemetryView::TelemetryEvent::metadataText() const {
    if (!metadata) return std::nullopt;
    const auto text = metadata->rawString(WritingOptions{.prettyPrinted = true, .withoutEscapingSlashes = true});
    return text ? QString::fromStdString(*text) : QStringLiteral("unknown");
}

std::shared_ptr<TelemetryView::ViewModel> TelemetryView::ViewModel::make() {
    std::shared_ptr<ViewModel> model(new ViewModel());
    // Sent while the service holds its buffer's lock: only the hop to the
    // main queue happens there, one block per event, in order.
    model->eventsSubscription_ = Telemetry::eventsPublisher().sink([weak = std::weak_ptr<ViewModel>(model)](const Telemetry::Event& event) {
        DispatchQueue::main().async([weak, event] {
            if (auto self = weak.lock()) self->receive(event);
        });
    });
    return model;
}

TelemetryView::ViewModel::ViewModel() : events([](const TelemetryEvent& e) { return e.title(); }) {}

void TelemetryView::ViewModel::receive(const Telemetry::Event& event) {
    std::optional<JSON> metadata;
    if (!event.data.empty()) {
        JSON::Dictionary members;
        for (const auto& [key, value] : event.data) members.emplace(key, value);
        metadata = JSON(members);
    }
    events.append({std::int64_t(events.size()), std::string(telemetry::rawValue(event.command)), std::move(metadata)});
}

TelemetryView::TelemetryView(std::shared_ptr<ViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)) {
    // The application's white ground, also below the last row: a short list leaves no dark band.
    style::setBackgroundColor(*this, Qt::white);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto& events = viewModel_->events;
    list_ = new developer::CopyableList(
        events,
        [&events](int row) {
            const auto& e = events.shown(row);
            // Striped by id: even white, odd gray.
            return developer::CopyableList::Row{e.title(), e.metadataText(), e.id % 2 == 0 ? QColor(Qt::white) : developer::CopyableList::stripeColor()};
        },
        [&events](int row) { developer::copyAsRTF(QString::fromStdString(events.shown(row).name)); }, this);
    list_->setObjectName("telemetryList");
    list_->setEmptyText(QStringLiteral("No usage events yet: each one shows here as it is recorded."));
    style::setBackgroundColor(*list_->viewport(), Qt::white);
    column->addWidget(list_, 1);
    column->addWidget(developer::clearButton([this] { viewModel_->clear(); }, this), 0, Qt::AlignHCenter);
    // The newest row comes into view after every change, scrolling as little as it must.
    auto follow = [this] {
        const int count = viewModel_->events.rowCount();
        if (count > 0) list_->scrollTo(viewModel_->events.index(count - 1), QAbstractItemView::EnsureVisible);
    };
    connect(&events, &QAbstractItemModel::rowsInserted, list_, follow);
    connect(&events, &QAbstractItemModel::modelReset, list_, follow);
}

TelemetryPanel::TelemetryPanel()
    : DeveloperWindow(QStringLiteral("telemetryPanel"), QStringLiteral("Telemetry Panel"), narrowSize, Kind::panel) {
    view_ = new TelemetryView(TelemetryView::ViewModel::make());
    setContent(view_);
}

} // namespace velmora::app
