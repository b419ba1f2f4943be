#include "Velmora/developer/DORInspectorPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Velmora/ui/controls/AppIcon.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Style.h"
#include "Velmora/ui/helpers/Styles.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/StringHelpers.h"
#include "Zudevoz/capture/DORManager.h"

namespace velmora::app {

namespace {

using InspectedDOR = DORInspectorView::ViewModel::InspectedDOR;

} // namespace

namespace dor_panel {
namespace {

constexpr std::size_t chunkLength = 1000;
constexpr int stackSpacing = 20;
constexpr int stackPadding = 10;
constexpr int fieldSpacing = 5;
constexpr int iconSize = 30;
constexpr int copyIconSize = 20;

QFont face(const char* name, double size) { return style::font(name, size); }


} // namespace
} // namespace dor_panel

std::vector<QString> InspectedDOR::chunks(const JSON& value) {
    if (value == JSON::nullJSON()) return {};
    const auto raw = value.rawString(WritingOptions{.prettyPrinted = true, .withoutEscapingSlashes = true});
    if (!raw || raw->empty()) return {};
    return split(QString::fromStdString(*raw), dor_panel::chunkLength);
}

std::optional<InspectedDOR> InspectedDOR::from(const std::shared_ptr<zudevoz::DOR>& dor) {
    if (!dor) return std::nullopt;
    InspectedDOR out;
    out.id = dor->id;
    out.createdOn = dor->createdOn;
    out.lastUpdated = dor->lastUpdated;
    out.title = dor->title;
    out.deepLink = dor->deepLink();
    out.type = dor->type;
    out.application = dor->application;
    out.extracted = chunks(dor->data["extracted"]);
    out.source = chunks(dor->data["source"]);
    out.messages = chunks(dor->data["messages"]);
    out.contentType = dor->contentType;
    out.itemType = dor->itemType;
    return out;
}

std::shared_ptr<DORInspectorView::ViewModel> DORInspectorView::ViewModel::make(QWidget* panel) {
    std::shared_ptr<ViewModel> model(new ViewModel());
    model->panel_ = panel;
    model->self_ = model;
    model->observeFrontmostDOR();
    return model;
}

void DORInspectorView::ViewModel::refresh() {
    auto inspected = InspectedDOR::from(zudevoz::DORManager::frontmostDORSubject().value());
    inspectedDOR.send(inspected ? std::make_shared<const InspectedDOR>(std::move(*inspected)) : nullptr);
}

void DORInspectorView::ViewModel::observeFrontmostDOR() {
    frontmostDORSubscription_.cancel();
    // The capture engine publishes on its own queue; each record hops to the
    // main queue, where it is shown only while the panel is.
    frontmostDORSubscription_ =
        zudevoz::DORManager::frontmostDORSubject().sink([weak = self_](const std::shared_ptr<zudevoz::DOR>& dor) {
            DispatchQueue::main().async([weak, dor] {
                auto self = weak.lock();
                if (!self || !self->panel_ || !self->panel_->isVisible()) return;
                auto inspected = InspectedDOR::from(dor);
                self->inspectedDOR.send(inspected ? std::make_shared<const InspectedDOR>(std::move(*inspected)) : nullptr);
            });
        });
}

DORInspectorView::LongTextView::LongTextView(const QString& title, std::vector<QString> text, QWidget* parent)
    : QWidget(parent) {
    setObjectName(title.toLower());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style::defaultSpacing);
    if (text.empty()) {
        hide();
        return;
    }
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(style::defaultSpacing);
    header->addWidget(developer::textLabel(title, dor_panel::face("MatterSQTrial-Bold", 16), Qt::black, "longTextTitle", this), 0, Qt::AlignVCenter);
    header->addStretch(1);
    auto* icon = new QLabel;
    icon->setPixmap(style::icon("copy", QSizeF(dor_panel::copyIconSize, dor_panel::copyIconSize), std::nullopt, devicePixelRatioF()));
    auto* copyButton = new VmButton(icon, nullptr, [this] { copy(); }, std::nullopt, std::nullopt, this);
    copyButton->setObjectName("copy");
    copyButton->setAccessibleName("Copy " + title);
    header->addWidget(copyButton, 0, Qt::AlignVCenter);
    column->addLayout(header);

    rows_ = new developer::TextRows(std::move(text), dor_panel::face("MatterSQTrial-Regular", 14), Qt::black, this);
    rows_->setObjectName("rows");
    rows_->setFrameShape(QFrame::Box);
    rows_->setLineWidth(1);
    QPalette border = rows_->palette();
    border.setColor(QPalette::WindowText, Qt::black);
    rows_->setPalette(border);
    column->addWidget(rows_, 1);
}

void DORInspectorView::LongTextView::copy() const {
    if (rows_) developer::copyAsString(rows_->joined());
}

QString DORInspectorView::dateText(const QDateTime& date) {
    if (!date.isValid()) return {};
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

DORInspectorView::DORInspectorView(std::shared_ptr<ViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // Sent on the main thread only: drawn at once.
    viewModel_->inspectedDOR.sink([this](const ViewModel::Inspected& inspected) {
        render(inspected);
    }).store(subs_);
}

void DORInspectorView::render(const ViewModel::Inspected& inspected) {
    // Nothing in the old content is running: it is replaced only from a
    // record's arrival or a showing, never from its own controls.
    delete content_;
    content_ = new QWidget(this);
    content_->setObjectName("inspectorContent");
    auto* stack = new QVBoxLayout(content_);
    stack->setContentsMargins(dor_panel::stackPadding, dor_panel::stackPadding, dor_panel::stackPadding, dor_panel::stackPadding);
    stack->setSpacing(dor_panel::stackSpacing);
    layout()->addWidget(content_);
    if (!inspected) {
        stack->addWidget(developer::textLabel(QStringLiteral("Could not extract frontmost DOR"), dor_panel::face("MatterSQTrial-Bold", 18), Qt::black,
                               "noDOR", content_));
        stack->addStretch(1);
        return;
    }
    const InspectedDOR& dor = *inspected;
    auto* app = new QHBoxLayout;
    app->setContentsMargins(0, 0, 0, 0);
    app->setSpacing(style::defaultSpacing);
    auto* icon = new AppIcon(dor.application, std::nullopt, dor_panel::iconSize, false, content_);
    icon->setObjectName("appIcon");
    app->addWidget(icon, 0, Qt::AlignVCenter);
    app->addWidget(developer::textLabel(QString::fromStdString(dor.application), dor_panel::face("MatterSQTrial-Regular", 16), Qt::black, "application",
                         content_),
                   0, Qt::AlignVCenter);
    app->addStretch(1);
    stack->addLayout(app);

    auto* fields = new QVBoxLayout;
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(dor_panel::fieldSpacing);
    const QFont small = dor_panel::face("MatterSQTrial-Light", 12);
    fields->addWidget(developer::textLabel("DOR ID: " + QString::fromStdString(dor.id), small, Styles::gray(), "dorId", content_));
    fields->addWidget(developer::textLabel("Created At: " + dateText(dor.createdOn), small, Styles::gray(), "createdAt", content_));
    fields->addWidget(developer::textLabel("Last Updated At: " + dateText(dor.lastUpdated), small, Styles::gray(), "lastUpdatedAt", content_));
    stack->addLayout(fields);

    const QFont body = dor_panel::face("MatterSQTrial-Regular", 16);
    stack->addWidget(developer::textLabel(QString::fromStdString(dor.title), dor_panel::face("MatterSQTrial-Bold", 18), Qt::black, "title", content_));
    stack->addWidget(developer::textLabel("Deep Link: " + dor.deepLink.toString(QUrl::FullyEncoded), body, Qt::black, "deepLink", content_));
    if (dor.contentType)
        stack->addWidget(developer::textLabel("Content Type: " + developer::qtext(zudevoz::rawValue(*dor.contentType)), body, Qt::black, "contentType", content_));
    if (dor.itemType)
        stack->addWidget(developer::textLabel("Item Type: " + developer::qtext(zudevoz::rawValue(*dor.itemType)), body, Qt::black, "itemType", content_));
    bool anyLong = false;
    for (const auto& [title, rows] : {std::pair{QStringLiteral("Extracted"), &dor.extracted},
                                      std::pair{QStringLiteral("Messages"), &dor.messages},
                                      std::pair{QStringLiteral("Source"), &dor.source}}) {
        if (rows->empty()) continue;
        stack->addWidget(new LongTextView(title, *rows, content_), 1);
        anyLong = true;
    }
    if (!anyLong) stack->addStretch(1);
}

DORInspectorPanel::DORInspectorPanel()
    : DeveloperWindow(QStringLiteral("dorInspectorPanel"), QStringLiteral("DOR Inspector Panel"), wideSize, Kind::panel) {
    // Shown by the window before the model exists, so that first showing
    // skips the refresh; the subscription then brings the current record.
    viewModel_ = DORInspectorView::ViewModel::make(this);
    view_ = new DORInspectorView(viewModel_);
    setContent(view_);
}

void DORInspectorPanel::setIsVisible(bool visible) {
    if (!visible) {
        hide();
        return;
    }
    if (viewModel_) viewModel_->refresh();
    present();
}

} // namespace velmora::app
