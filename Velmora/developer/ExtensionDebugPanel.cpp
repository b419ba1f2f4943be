#include "Velmora/developer/ExtensionDebugPanel.h"

#include <QResizeEvent>
#include <QVBoxLayout>

#include "Velmora/developer/CopyableList.h"
#include "Velmora/ui/helpers/Style.h"
#include "Velmora/ui/helpers/Styles.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

QString ExtensionDebugView::ExtensionMessage::title() const {
    return QString::number(id) + QStringLiteral(" - ") + QString::fromStdString(path);
}

std::optional<QString> ExtensionDebugView::ExtensionMessage::metadataText() const {
    if (!metadata) return std::nullopt;
    const auto text = metadata->rawString(WritingOptions{.prettyPrinted = true, .withoutEscapingSlashes = true});
    return text ? QString::fromStdString(*text) : QStringLiteral("unknown");
}

std::shared_ptr<ExtensionDebugView::ViewModel> ExtensionDebugView::ViewModel::make() {
    std::shared_ptr<ViewModel> model(new ViewModel());
    // Published on the server's threads: only the hop to the main queue
    // happens there, one block per message, in order.
    model->messagesSubscription_ = zudevoz::TolvaneServer::debugPublisher().sink(
        [weak = std::weak_ptr<ViewModel>(model)](const zudevoz::TolvaneServer::DebugMessage& message) {
            DispatchQueue::main().async([weak, message] {
                if (auto self = weak.lock()) self->receive(message);
            });
        });
    return model;
}

ExtensionDebugView::ViewModel::ViewModel() : messages([](const ExtensionMessage& m) { return m.title(); }) {}

void ExtensionDebugView::ViewModel::receive(const zudevoz::TolvaneServer::DebugMessage& message) {
    const auto& [path, json, sent] = message;
    const std::string pathText(zudevoz::TolvaneServer::rawValue(path));
    std::optional<JSON> metadata;
    // Kept only with at least one element; tab messages by their path alone.
    if (json.count() > 0 && path != zudevoz::TolvaneServer::Path::tab) metadata = json;
    messages.append({std::int64_t(messages.size()), pathText, std::move(metadata), sent});
}

ExtensionDebugView::ExtensionDebugView(std::shared_ptr<ViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)) {
    // The application's white ground, also below the last row: a short list leaves no dark band.
    style::setBackgroundColor(*this, Qt::white);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto& messages = viewModel_->messages;
    list_ = new developer::CopyableList(
        messages,
        [&messages](int row) {
            const auto& m = messages.shown(row);
            // Sent white, received gray.
            return developer::CopyableList::Row{m.title(), m.metadataText(), m.sent ? QColor(Qt::white) : developer::CopyableList::stripeColor()};
        },
        [&messages](int row) { developer::copyAsRTF(QString::fromStdString(messages.shown(row).path)); }, this);
    list_->setObjectName("extensionList");
    list_->setEmptyText(QStringLiteral("No messages yet: each request of the browser extension, and each message sent to it, shows here."));
    style::setBackgroundColor(*list_->viewport(), Qt::white);
    column->addWidget(list_, 1);
    // Over the list, in the bottom trailing corner.
    clear_ = developer::clearButton([this] { viewModel_->clear(); }, this);
    clear_->raise();
}

void ExtensionDebugView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize size = clear_->sizeHint();
    clear_->setGeometry(width() - size.width(), height() - size.height(), size.width(), size.height());
    clear_->raise();
}

ExtensionDebugPanel::ExtensionDebugPanel()
    : DeveloperWindow(QStringLiteral("extensionDebugPanel"), QStringLiteral("Extension Debug Panel"), narrowSize, Kind::panel) {
    view_ = new ExtensionDebugView(ExtensionDebugView::ViewModel::make());
    setContent(view_);
}

} // namespace velmora::app
