#include "Velmora/ask/ThreadSourcesViews.h"

#include <QLabel>
#include <QVBoxLayout>

#include "Velmora/ask/AskPageShared.h"
#include "Velmora/ask/AskVelmoraViewModel.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {
namespace {

using ask::localized;

constexpr int kPopoverWidth = 280;
constexpr int kSheetWidth = 540;
constexpr int kPadding = 24;
constexpr double kSheetRadius = 16;
constexpr QSizeF kButtonSize{120, 36};


QLabel* referenceRow(const AskVelmoraThread::Reference& reference, QWidget* parent) {
    auto* row = ask::plainLabel(QString::fromStdString(reference.name), "MatterSQTrial-Regular", 15, "dark-headings", parent);
    row->setObjectName(QStringLiteral("sourceRow"));
    row->setWordWrap(true);
    return row;
}

// A sheet's frame: title, its own rows, and "Done" at the right.
QVBoxLayout* sheetColumn(QWidget& sheet, const QString& title, const QString& objectName, std::function<void()> done) {
    sheet.setObjectName(objectName);
    sheet.setFixedWidth(kSheetWidth);
    auto* column = new QVBoxLayout(&sheet);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(style::defaultPadding);
    column->addWidget(ask::plainLabel(title, "MatterSQTrial-Medium", 18, "dark-headings", &sheet));
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 0, 0, 0);
    footer->addStretch();
    auto* button = new VmPillButton(std::nullopt, localized("Done"), kButtonSize, std::move(done), VmPillButtonStyle::Primary{}, &sheet);
    button->setObjectName(QStringLiteral("done"));
    footer->addWidget(button);
    column->addLayout(footer);
    return column;
}

} // namespace

SourcesSelectionModalViewModel::SourcesSelectionModalViewModel(AskVelmoraViewModel& askVelmoraViewModel, AskVelmoraThreadPtr thread)
    : askVelmoraViewModel_(askVelmoraViewModel), thread_(std::move(thread)) {}

std::vector<AskVelmoraThread::Reference> SourcesSelectionModalViewModel::selected() const {
    return thread_ ? thread_->references.value() : std::vector<AskVelmoraThread::Reference>{};
}

SourcesPopoverList::SourcesPopoverList(Binding<int> sourcesNumber, Binding<bool> shouldDisplayPopover, bool /*isEditable*/,
                                       bool shouldShowAddSources, std::function<void()> onAddSourcesTap,
                                       AskVelmoraViewModel& askVelmoraViewModel, AskVelmoraThreadPtr thread, QWidget* parent)
    : QWidget(parent),
      sourcesNumber_(std::move(sourcesNumber)),
      shouldDisplayPopover_(std::move(shouldDisplayPopover)),
      thread_(std::move(thread)),
      viewModel_(std::make_shared<SourcesSelectionModalViewModel>(askVelmoraViewModel, thread_)) {
    setObjectName(QStringLiteral("sourcesPopoverList"));
    setFixedWidth(kPopoverWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::defaultPadding, style::defaultPadding, style::defaultPadding, style::defaultPadding);
    column->setSpacing(style::defaultSpacing);
    column->addWidget(ask::plainLabel(localized("Sources"), "MatterSQTrial-Medium", 15, "dark-headings", this));
    rows_ = new QVBoxLayout;
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(style::defaultSpacing);
    column->addLayout(rows_);
    empty_ = ask::plainLabel(localized("No sources yet"), "MatterSQTrial-Regular", 13, "dark-body", this);
    empty_->setObjectName(QStringLiteral("noSources"));
    column->addWidget(empty_);
    if (shouldShowAddSources) {
        add_ = new VmPillButton(style::image("plus-circle"), localized("Add Sources"), QSizeF(kPopoverWidth - 2 * style::defaultPadding, 36),
                                std::move(onAddSourcesTap), VmPillButtonStyle::Secondary{}, this);
        add_->setObjectName(QStringLiteral("addSources"));
        column->addWidget(add_);
    }
    if (thread_) {
        subscription_ = thread_->references.sink(DispatchQueue::main(), [this](const std::vector<AskVelmoraThread::Reference>& r) { render(r); });
    } else {
        render({});
    }
}

int SourcesPopoverList::rowCount() const { return rows_->count(); }

void SourcesPopoverList::render(const std::vector<AskVelmoraThread::Reference>& references) {
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& reference : references) rows_->addWidget(referenceRow(reference, this));
    empty_->setVisible(references.empty());
    if (sourcesNumber_.set && sourcesNumber_.get && sourcesNumber_.get() != int(references.size())) sourcesNumber_.set(int(references.size()));
    adjustSize();
}

SourcesSelectionModal::SourcesSelectionModal(Binding<bool> displaySourceSelectionModal,
                                             std::shared_ptr<SourcesSelectionModalViewModel> viewModel, AskVelmoraThreadPtr thread,
                                             QWidget* parent)
    : ask::RoundedPanel("neutral-25", "neutral-75", kSheetRadius, 0, parent), viewModel_(std::move(viewModel)) {
    auto* column = sheetColumn(*this, localized("Sources"), QStringLiteral("sourcesSelectionModal"),
                               [flag = displaySourceSelectionModal] { flag.set(false); });
    int at = 1;
    for (const auto& reference : thread ? thread->references.value() : std::vector<AskVelmoraThread::Reference>{}) {
        column->insertWidget(at++, referenceRow(reference, this));
    }
}

ShareThreadModal::ShareThreadModal(Binding<bool> displayShareModal, AskVelmoraThreadPtr thread, AskVelmoraThreadPartialPtr partial,
                                   QWidget* parent)
    : ask::RoundedPanel("neutral-25", "neutral-75", kSheetRadius, 0, parent) {
    auto* column = sheetColumn(*this, localized("Share Thread"), QStringLiteral("shareThreadModal"),
                               [flag = displayShareModal] { flag.set(false); });
    const QString title = partial ? QString::fromStdString(partial->title.value()) : QString();
    auto* name = ask::plainLabel(title, "MatterSQTrial-Regular", 15, "dark-body", this);
    name->setObjectName(QStringLiteral("sharedTitle"));
    column->insertWidget(1, name);
    int at = 2;
    for (const auto& invite : thread ? thread->invites.value() : std::vector<AskVelmoraThread::Invite>{}) {
        column->insertWidget(at++, ask::plainLabel(QString::fromStdString(invite.email), "MatterSQTrial-Regular", 13, "dark-body", this));
    }
}

} // namespace velmora::app
