#include "Velmora/ask/SourcesPopoverList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <utility>

#include "Velmora/ask/AskPageShared.h"
#include "Velmora/ask/SourceLinks.h"
#include "Velmora/shell/MainMaestro.h"
#include "Velmora/shell/MainPresenter.h"
#include "Velmora/shell/Velmora.h"
#include "Velmora/ui/controls/AppIcon.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/ui/ViewHelpers.h"

namespace velmora::app {
namespace sources_popover_list {
namespace {

constexpr int kSideInset = 12;
constexpr int kEmptyWidth = 350;
constexpr int kListWidth = 450;
constexpr int kIconSize = 24;
constexpr double kRowRadius = 12;
constexpr double kHoverOpacity = 0.25;

void openMeeting(const std::string& id) {
    if (auto* app = Velmora::shared()) app->mainMaestro().presenter().show(MainViewModel::State::landing(MainViewModel::HomeState::meeting(id)));
}

} // namespace
} // namespace sources_popover_list

class SourcesPopoverList::SourceCell : public QWidget {
public:
    SourceCell(std::shared_ptr<MemoryItem> source, bool isEditable, SourcesPopoverList& list)
        : QWidget(&list), source_(std::move(source)), isEditable_(isEditable), list_(list) {
        setObjectName(QStringLiteral("sourceCell"));
        setFixedHeight(cellHeight);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(sources_popover_list::kSideInset, 0, sources_popover_list::kSideInset, 0);
        row->setSpacing(style::defaultSpacing);
        row->addWidget(new AppIcon(source_->bundleIdentifier, source_->iconBlobId, sources_popover_list::kIconSize, false, this));
        title_ = new ElidedText(QString::fromStdString(withoutTags(source_->title, {"<b>", "<u>"})), this);
        title_->setObjectName(QStringLiteral("sourceTitle"));
        title_->setTextFormat(Qt::PlainText);
        title_->setFont(style::font("MatterSQTrial-Regular", 15));
        style::setTextColor(*title_, "dark-body");
        title_->setContentsMargins(4, 0, 0, 0);
        row->addWidget(title_, 1);
        trash_ = new VmButton(ask::tintedIcon("trash", sources_popover_list::kIconSize, "plum", this), nullptr, [this] { remove(); }, sources_popover_list::kIconSize, sources_popover_list::kIconSize, this);
        trash_->setObjectName(QStringLiteral("trash"));
        trash_->setAccessibleName(ask::localized("Remove"));
        trash_->setVisible(false);
        row->addWidget(trash_);
        if (isEditable_) {
            ViewHelpers::setCursorPointingHandOnHover(*this);
            ViewHelpers::whenHovered(*this, [this](bool hovered) {
                hovered_ = hovered;
                trash_->setVisible(hovered_);
                update();
            });
        }
    }
    const std::shared_ptr<MemoryItem>& source() const { return source_; }
    QString title() const { return title_->text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!(hovered_ && isEditable_)) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = style::color("plum-25");
        fill.setAlphaF(fill.alphaF() * sources_popover_list::kHoverOpacity);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), sources_popover_list::kRowRadius, sources_popover_list::kRowRadius);
        painter.fillPath(path, fill);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QWidget::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
    }

private:
    void open() {
        const auto& thread = list_.model_->thread;
        if (!thread || !thread->owner.isMe) return;
        if (source_->kind == MemoryItem::Kind::transcription) {
            sources_popover_list::openMeeting(source_->id);
            return;
        }
        openSourceLink(source_->deepLink);
    }
    void remove() {
        auto model = list_.model_;
        auto source = source_; // this row goes with the render below
        model->removeSource(source->id);
        model->deleteSource(source);
        Telemetry::recordV2(telemetry::Command::threads_source_deleted, {{telemetry::MDKeys::source, telemetry::MDValues::after_confirmation}});
        list_.renderRows();
    }

    std::shared_ptr<MemoryItem> source_;
    bool isEditable_;
    bool hovered_ = false;
    SourcesPopoverList& list_;
    ElidedText* title_ = nullptr;
    VmButton* trash_ = nullptr;
};

SourcesPopoverList::SourcesPopoverList(Binding<int> sourcesNumber, Binding<bool> shouldDisplayPopover, AskVelmoraViewModel& askVelmoraViewModel,
                                       AskVelmoraThreadPtr thread, bool isMe, std::function<void()> onAddSourcesTap, QWidget* parent)
    : QWidget(parent),
      sourcesNumber_(std::move(sourcesNumber)),
      shouldDisplayPopover_(std::move(shouldDisplayPopover)),
      isEditable_(isMe),
      shouldShowAddSources_(isMe),
      model_(SourcesSelectionModalViewModel::make(askVelmoraViewModel, std::move(thread))) {
    build(std::move(onAddSourcesTap));
}

SourcesPopoverList::SourcesPopoverList(std::shared_ptr<SourcesSelectionModalViewModel> model, Binding<bool> shouldDisplayPopover,
                                       bool isEditable, bool shouldShowAddSources, std::function<void()> onAddSourcesTap, QWidget* parent)
    : QWidget(parent),
      sourcesNumber_{[] { return 0; }, [](int) {}},
      shouldDisplayPopover_(std::move(shouldDisplayPopover)),
      isEditable_(isEditable),
      shouldShowAddSources_(shouldShowAddSources),
      model_(std::move(model)) {
    build(std::move(onAddSourcesTap));
}

SourcesPopoverList::~SourcesPopoverList() { subs_.clear(); }

int SourcesPopoverList::heightFor(int n, bool withAddRow) {
    int h = n * cellHeight + (n - 1) * cellSpacing + 2 * verticalParentPadding;
    if (withAddRow) h += spaceBetweenCellsAndButton + addSourcesButtonHeight;
    return std::min(h, maxPopoverHeight);
}

void SourcesPopoverList::build(std::function<void()> onAddSourcesTap) {
    setObjectName(QStringLiteral("sourcesPopoverList"));
    setAutoFillBackground(true);
    style::setBackgroundColor(*this, style::color("neutral-50"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(sources_popover_list::kSideInset, verticalParentPadding, sources_popover_list::kSideInset, verticalParentPadding);
    column->setSpacing(spaceBetweenCellsAndButton);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("sourcesScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setAttribute(Qt::WA_TranslucentBackground);
    scroll_->viewport()->setAutoFillBackground(false);
    rowsHost_ = new QWidget(scroll_);
    rowsHost_->setAutoFillBackground(false);
    rows_ = new QVBoxLayout(rowsHost_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(cellSpacing);
    rows_->addStretch();
    scroll_->setWidget(rowsHost_);
    column->addWidget(scroll_, 1);

    error_ = ask::plainLabel({}, "MatterSQTrial-Regular", 13, "error", this);
    error_->setObjectName(QStringLiteral("deleteError"));
    error_->setWordWrap(true);
    error_->hide();
    column->addWidget(error_);

    if (shouldShowAddSources_) {
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(sources_popover_list::kSideInset, 0, sources_popover_list::kSideInset, 0);
        row->setSpacing(0);
        row->addWidget(ask::tintedIcon("plus-icon", sources_popover_list::kIconSize, "plum", content));
        auto* text = ask::plainLabel(ask::localized("Add sources to this thread"), "MatterSQTrial-Regular", 15, "plum", content);
        text->setContentsMargins(4, 0, 0, 0);
        row->addWidget(text);
        row->addStretch();
        auto* button = new VmButton(content, nullptr, [tap = std::move(onAddSourcesTap)] {
            if (tap) tap();
            Telemetry::recordV2(telemetry::Command::threads_add_sources_clicked, {});
        }, std::nullopt, addSourcesButtonHeight, this);
        button->setObjectName(QStringLiteral("addSources"));
        add_ = button;
        column->addWidget(add_);
    }

    renderRows();
    lastCount_ = model_->selectedSourcesNumber.value();
    subs_.push_back(model_->selectedSourcesNumber.sink(DispatchQueue::main(), [this](const int& v) {
        if (v == lastCount_) return; // the value held when the list appeared is no change
        lastCount_ = v;
        countChanged(v);
    }));
    subs_.push_back(model_->resultsLoadingState.sink(DispatchQueue::main(), [this](const SourcesLoadingState& state) {
        const auto* failed = state.get<SourcesLoadingState::Error>();
        error_->setText(failed ? VmGenericErrorMessageView::textsFor(failed->error).title : QString());
        error_->setVisible(failed != nullptr);
        renderRows();
    }));
}

int SourcesPopoverList::rowCount() const { return rows_->count() - 1; }

QWidget* SourcesPopoverList::row(int index) const {
    if (index < 0 || index >= rowCount()) return nullptr;
    return rows_->itemAt(index)->widget();
}

void SourcesPopoverList::renderRows() {
    const auto& sources = model_->selectedSources;
    // Rows are kept by id: a row that stays keeps its hover state.
    std::vector<SourceCell*> kept;
    for (int i = rowCount() - 1; i >= 0; --i) {
        auto* cell = static_cast<SourceCell*>(rows_->itemAt(i)->widget());
        const bool stays = std::any_of(sources.begin(), sources.end(), [&](const auto& s) { return s->id == cell->source()->id; });
        delete rows_->takeAt(i);
        if (stays) {
            kept.push_back(cell);
        } else {
            cell->hide();
            cell->deleteLater();
        }
    }
    int at = 0;
    for (const auto& source : sources) {
        auto found = std::find_if(kept.begin(), kept.end(), [&](SourceCell* c) { return c->source()->id == source->id; });
        SourceCell* cell = found != kept.end() ? *found : new SourceCell(source, isEditable_, *this);
        if (found != kept.end()) kept.erase(found);
        cell->setParent(rowsHost_);
        rows_->insertWidget(at++, cell);
        cell->show();
    }
    for (auto* extra : kept) extra->deleteLater();
    scroll_->setVisible(!sources.empty());
    updateHeight();
}

void SourcesPopoverList::updateHeight() {
    const int n = static_cast<int>(model_->selectedSources.size());
    setFixedSize(n == 0 ? sources_popover_list::kEmptyWidth : sources_popover_list::kListWidth, heightFor(n, shouldShowAddSources_) + (error_->isVisible() ? error_->sizeHint().height() + spaceBetweenCellsAndButton : 0));
}

void SourcesPopoverList::countChanged(int value) {
    renderRows();
    if (!shouldDisplayPopover_.get || !shouldDisplayPopover_.get()) return;
    if (!shouldShowAddSources_ && value == 0) shouldDisplayPopover_.set(false);
    if (sourcesNumber_.set) sourcesNumber_.set(value);
}

void SourcesPopoverList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateHeight();
}

Popover* makeSourcesPopup(QWidget* window, const QString& objectName, QVBoxLayout*& column) {
    auto* popup = new Popover(window, objectName);
    column = popup->column();
    return popup;
}

void showPopupBelow(QWidget& popup, const QWidget& anchor) {
    if (auto* popover = dynamic_cast<Popover*>(&popup)) {
        popover->showAt(anchor);
        return;
    }
    popup.adjustSize();
    const QPoint below = anchor.mapToGlobal(QPoint(anchor.width() / 2, anchor.height()));
    popup.move(below.x() - popup.width() / 2, below.y() + 4);
    popup.show();
}

void dismissPopup(QWidget*& slot) {
    if (!slot) return;
    QWidget* popup = std::exchange(slot, nullptr);
    popup->hide();
    popup->deleteLater();
}

} // namespace velmora::app
