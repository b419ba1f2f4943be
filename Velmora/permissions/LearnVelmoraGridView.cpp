#include "Velmora/permissions/LearnVelmoraGridView.h"

#include <algorithm>

#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>

#include "Platform/Workspace.h"
#include "Velmora/permissions/PermissionViews.h"
#include "Velmora/permissions/Surface.h"
#include "Velmora/ui/controls/Activity.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/helpers/Animation.h"
#include "Velmora/ui/helpers/ApplicationStyle.h"
#include "Velmora/ui/helpers/Loading.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/ui/ViewHelpers.h"

namespace velmora::app {

namespace learn_velmora_grid_view {
namespace {

using Completion = LearnVelmoraManager::TutorialCompletionState;
using CompletionLoading = GenericLoadingState<void, cloud::CloudError>;

constexpr int kGridSidePadding = 32;
constexpr int kColumnPadding = 16;
constexpr double kColumnCornerRadius = 16;
constexpr int kIconCircle = 32;
constexpr int kIconSize = 16;
constexpr int kPillHeight = 20;
constexpr int kPillPadding = 8;
constexpr int kCardPadding = 16;
constexpr double kCardCornerRadius = 16;
constexpr int kCardHeaderHeight = 45;
constexpr int kTitleSpacing = 8;
constexpr int kBadgeSize = 30;
constexpr int kCheckSize = 20;
constexpr int kChevronSize = 24;
constexpr int kDividerPadding = 16;
constexpr int kLoadingSize = 120;
constexpr int kDetailsSpacing = 16;
constexpr int kDetailsTextSpacing = 20;
constexpr int kButtonWidth = LearnVelmoraGridView::columnWidth - 100;
constexpr int kButtonHeight = 48;
constexpr double kButtonCornerRadius = 12;

QString localized(const char* text) { return LocalizedStrings::lookup("Localizable", text, {}, text); }

// The completed badge: a check on a green disc over the badge artwork.
class CompletedBadge : public QWidget {
public:
    explicit CompletedBadge(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName("completedBadge");
        setFixedSize(kBadgeSize, kBadgeSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF area(rect());
        const QImage ground = style::image("tutorial-completed-green-gradientbackground", {}, devicePixelRatioF());
        p.setClipPath(painting::roundedRect(area, kCardCornerRadius));
        const QSizeF groundSize = ground.deviceIndependentSize();
        p.drawImage(QRectF(area.center() - QPointF(groundSize.width() / 2, groundSize.height() / 2), groundSize), ground);
        p.setPen(Qt::NoPen);
        p.setBrush(style::color("success"));
        p.drawEllipse(area);
        const QPixmap check = style::icon("check", QSizeF(kCheckSize, kCheckSize), style::color("neutral-50"), devicePixelRatioF());
        const QSizeF checkSize = check.deviceIndependentSize();
        p.drawPixmap(QRectF(area.center() - QPointF(checkSize.width() / 2, checkSize.height() / 2), checkSize), check,
                     QRectF(check.rect()));
    }
};

// Calls back each time it comes on screen.
class OpenSection : public QWidget {
public:
    std::function<void()> onShown;

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (onShown) onShown();
    }
};

int completedCount(const LearnVelmoraCategory& category) {
    return static_cast<int>(std::count_if(category.tutorials.begin(), category.tutorials.end(),
                                          [](const auto& t) { return t->completed; }));
}

// "n of m Completed" on "success" when every tutorial is done, else on "surfaces".
void renderPill(QLabel& pill, const LearnVelmoraCategory& category) {
    const int total = static_cast<int>(category.tutorials.size());
    const int done = completedCount(category);
    const bool all = done == total;
    pill.setText(LocalizedStrings::ofCompleted(done, total));
    style::setTextColor(pill, all ? "neutral-00" : "woodsmoke");
    static_cast<Surface*>(pill.parentWidget())->setFill(style::color(all ? "success" : "surfaces"));
}

} // namespace
} // namespace learn_velmora_grid_view

// ---- A tutorial card ----

class LearnVelmoraColumnView::Card : public Surface {
public:
    Card(LearnVelmoraColumnView& column, std::shared_ptr<LearnVelmoraTutorial> tutorial)
        : Surface(style::color("neutral-50"), learn_velmora_grid_view::kCardCornerRadius), column_(column), tutorial_(std::move(tutorial)) {
        setObjectName(QString::fromStdString("card-" + tutorial_->id));
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(learn_velmora_grid_view::kCardPadding, learn_velmora_grid_view::kCardPadding, learn_velmora_grid_view::kCardPadding, learn_velmora_grid_view::kCardPadding);
        stack->setSpacing(0);

        // The header: title and status, then the badge or the chevron.
        auto* face = new QWidget;
        face->setFixedHeight(learn_velmora_grid_view::kCardHeaderHeight);
        auto* row = new QHBoxLayout(face);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(style::defaultSpacing);
        auto* texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(learn_velmora_grid_view::kTitleSpacing);
        auto* title = permissionText(QString::fromStdString(tutorial_->title), 15, "woodsmoke", 12, "MatterSQTrial-Medium");
        title->setObjectName("title");
        status_ = permissionText({}, 12, "woodsmoke");
        status_->setObjectName("status");
        texts->addWidget(title);
        texts->addWidget(status_);
        row->addLayout(texts);
        row->addStretch();
        badge_ = new learn_velmora_grid_view::CompletedBadge;
        chevron_ = new ImageView({}, ImageView::ContentMode::fit);
        chevron_->setObjectName("chevron");
        chevron_->setFixedSize(learn_velmora_grid_view::kChevronSize, learn_velmora_grid_view::kChevronSize);
        chevron_->setTemplateTint(style::color("woodsmoke"));
        row->addWidget(badge_);
        row->addWidget(chevron_);
        face->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        header_ = new VmButton(face, nullptr, [this] { column_.toggleCard(tutorial_); });
        header_->setObjectName("header");
        header_->setAccessibleName(QString::fromStdString(tutorial_->title));
        stack->addWidget(header_);
        // The keyboard's stop is the card, ringed round its own edge clear of
        // its words; Space or Return there acts as a click on the header.
        header_->setFocusPolicy(Qt::NoFocus);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(header_->accessibleName());
        style::markKeyboardFocus(*this, learn_velmora_grid_view::kCardCornerRadius);

        // The open section is made when the card first opens: most cards of
        // the page never do, and each holds a dozen widgets.
    }

    const std::shared_ptr<LearnVelmoraTutorial>& tutorial() const { return tutorial_; }

    void render(bool open, const std::optional<learn_velmora_grid_view::Completion>& state) {
        const bool done = tutorial_->completed;
        status_->setText(done ? LocalizedStrings::completed() : LocalizedStrings::incomplete());
        style::setTextColor(*status_, done ? "woodsmoke" : "cloud-burst");
        badge_->setVisible(done);
        chevron_->setVisible(!done);
        chevron_->setImage(style::image(open ? "chevron-up" : "chevron-down", QSizeF(learn_velmora_grid_view::kChevronSize, learn_velmora_grid_view::kChevronSize), devicePixelRatioF()));
        if (!section_ && !open) return;
        if (!section_) makeSection();
        markButton_->setVisible(!done);
        renderButton();

        const bool mine = state && state->tutorialId == tutorial_->id;
        if (mine && state->state.is<learn_velmora_grid_view::CompletionLoading::Loading>()) {
            pagesLayout_->setCurrentIndex(1);
        } else if (mine && state->state.is<learn_velmora_grid_view::CompletionLoading::Error>()) {
            showError(state->state.get<learn_velmora_grid_view::CompletionLoading::Error>()->error);
        } else {
            pagesLayout_->setCurrentWidget(details_);
        }
        section_->setVisible(open);
    }

    QWidget* errorPanel() const { return error_; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            header_->click();
            return;
        }
        Surface::keyPressEvent(event);
    }

private:
    // The open section: a divider, then the details, a spinner or the error.
    void makeSection() {
        section_ = new learn_velmora_grid_view::OpenSection;
        section_->setObjectName("openSection");
        section_->onShown = [this] {
            Telemetry::record(telemetry::Command::learn_velmora_task_expanded, {{telemetry::MDKeys::source, JSON(tutorial_->title)}});
        };
        auto* sectionLayout = new QVBoxLayout(section_);
        sectionLayout->setContentsMargins(0, 0, 0, 0);
        sectionLayout->setSpacing(0);
        sectionLayout->addSpacing(learn_velmora_grid_view::kDividerPadding);
        auto* divider = new Surface(style::color("neutral-75"), 0);
        divider->setFixedHeight(1);
        sectionLayout->addWidget(divider);
        sectionLayout->addSpacing(learn_velmora_grid_view::kDividerPadding);
        auto* pages = new QWidget;
        pagesLayout_ = new QStackedLayout(pages);
        sectionLayout->addWidget(pages);

        details_ = new QWidget;
        details_->setObjectName("details");
        auto* detailsLayout = new QVBoxLayout(details_);
        detailsLayout->setContentsMargins(0, 0, 0, 0);
        detailsLayout->setSpacing(learn_velmora_grid_view::kDetailsSpacing);
        auto* textColumn = new QVBoxLayout;
        textColumn->setContentsMargins(0, 0, 0, 0);
        textColumn->setSpacing(learn_velmora_grid_view::kDetailsTextSpacing);
        auto* detailsText = permissionText(QString::fromStdString(tutorial_->details), 15, "woodsmoke");
        detailsText->setObjectName("detailsText");
        detailsText->setWordWrap(true);
        textColumn->addWidget(detailsText);
        if (tutorial_->video) {
            auto* link = new QHBoxLayout;
            link->setContentsMargins(0, 0, 0, 0);
            link->setSpacing(0);
            link->addWidget(permissionText(learn_velmora_grid_view::localized("To learn more, watch this "), 15, "woodsmoke"));
            auto* video = new VmButton(permissionText(learn_velmora_grid_view::localized("video"), 15, "links"), nullptr,
                                       [t = tutorial_] { openVideo(*t); });
            video->setObjectName("videoLink");
            video->setAccessibleName(learn_velmora_grid_view::localized("video"));
            link->addWidget(video);
            link->addWidget(permissionText(learn_velmora_grid_view::localized("."), 15, "woodsmoke"));
            link->addStretch();
            textColumn->addLayout(link);
        }
        detailsLayout->addLayout(textColumn);

        buttonFace_ = new Surface(Qt::transparent, learn_velmora_grid_view::kButtonCornerRadius);
        buttonFace_->setStroke(style::color("neutral-100"));
        auto* buttonRow = new QHBoxLayout(buttonFace_);
        buttonRow->setContentsMargins(0, 0, 0, 0);
        buttonRow->addStretch();
        buttonRow->addWidget(permissionText(tutorial_->buttonTitle, 15, "dark-headings"));
        buttonRow->addStretch();
        buttonFace_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        markButton_ = new VmButton(buttonFace_, nullptr, [this] { column_.markCompleted(tutorial_); }, learn_velmora_grid_view::kButtonWidth, learn_velmora_grid_view::kButtonHeight);
        markButton_->setObjectName("markCompleted");
        markButton_->setAccessibleName(tutorial_->buttonTitle);
        markButton_->onHoverChanged = [this](bool hovered) {
            column_.hovered_ = hovered;
            renderButton();
        };
        detailsLayout->addWidget(markButton_, 0, Qt::AlignHCenter);
        pagesLayout_->addWidget(details_);

        loading_ = new LoadingIndicator(QSizeF(learn_velmora_grid_view::kLoadingSize, learn_velmora_grid_view::kLoadingSize));
        loading_->setObjectName("loading");
        auto* loadingPage = new QWidget;
        auto* loadingLayout = new QVBoxLayout(loadingPage);
        loadingLayout->setContentsMargins(0, 0, 0, 0);
        loadingLayout->addWidget(loading_, 0, Qt::AlignHCenter);
        pagesLayout_->addWidget(loadingPage);
        static_cast<QBoxLayout*>(layout())->addWidget(section_);
        section_->hide();
    }

    void renderButton() {
        if (!markButton_) return;
        buttonFace_->setFill(column_.hovered_ && markButton_->hovered() ? style::color("neutral-75") : QColor(Qt::transparent));
    }

    void showError(const std::optional<cloud::CloudError>& error) {
        // Every render comes here while the error stands: one panel per error.
        if (error_ && shownError_ == error) {
            pagesLayout_->setCurrentWidget(error_);
            return;
        }
        delete error_;
        shownError_ = error;
        error_ = new VmGenericErrorMessageView(error);
        error_->setObjectName("errorPanel");
        pagesLayout_->addWidget(error_);
        pagesLayout_->setCurrentWidget(error_);
    }

    LearnVelmoraColumnView& column_;
    std::shared_ptr<LearnVelmoraTutorial> tutorial_;
    VmButton* header_ = nullptr;
    Text* status_ = nullptr;
    QWidget* badge_ = nullptr;
    ImageView* chevron_ = nullptr;
    learn_velmora_grid_view::OpenSection* section_ = nullptr;
    QStackedLayout* pagesLayout_ = nullptr;
    QWidget* details_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* error_ = nullptr;
    std::optional<cloud::CloudError> shownError_;
    Surface* buttonFace_ = nullptr;
    VmButton* markButton_ = nullptr;
};

// ---- A category's column of cards ----

LearnVelmoraColumnView::LearnVelmoraColumnView(LearnVelmoraManager& manager, std::shared_ptr<LearnVelmoraCategory> category,
                                               QWidget* parent)
    : QScrollArea(parent), manager_(manager), category_(std::move(category)) {
    setObjectName(QString::fromStdString("cards-" + category_->id));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    list_ = new QVBoxLayout(content);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(style::defaultSpacing);
    for (const auto& tutorial : category_->tutorials) {
        // The first of two tutorials with one identifier stands for both.
        if (cards_.contains(tutorial->id)) continue;
        cards_[tutorial->id] = new Card(*this, tutorial);
    }
    list_->addStretch();
    setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turns it on: the column shows between the cards
    // A card that opens or closes changes the column's height.
    content->installEventFilter(this);
    render();
    manager_.completionState
        .sink(DispatchQueue::main(), [this, first = true](const std::optional<learn_velmora_grid_view::Completion>& state) mutable {
            // A confirmed completion closes its card.
            if (!std::exchange(first, false) && state && state->state.is<learn_velmora_grid_view::CompletionLoading::Success>() &&
                state->tutorialId == expandViewId_) {
                std::weak_ptr<bool> alive = alive_;
                Activity::animateOnMain([this, alive] {
                    if (!alive.lock()) return;
                    expandViewId_.clear();
                    render();
                });
            }
            render();
        })
        .store(subscriptions_);
    manager_.objectWillChange.sink(DispatchQueue::main(), [this](const LearnVelmoraManager::Change&) { render(); }).store(subscriptions_);
}

QSize LearnVelmoraColumnView::sizeHint() const {
    return QSize(QScrollArea::sizeHint().width(), widget() ? widget()->sizeHint().height() : 0);
}

QSize LearnVelmoraColumnView::minimumSizeHint() const {
    return QSize(QScrollArea::minimumSizeHint().width(), widget() ? widget()->minimumSizeHint().height() : 0);
}

bool LearnVelmoraColumnView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

std::vector<QWidget*> LearnVelmoraColumnView::cards() const {
    std::vector<QWidget*> shown;
    for (int i = 0; i < list_->count(); ++i) {
        if (auto* w = list_->itemAt(i)->widget()) shown.push_back(w);
    }
    return shown;
}

QWidget* LearnVelmoraColumnView::card(const std::string& id) const {
    auto it = cards_.find(id);
    return it == cards_.end() ? nullptr : it->second;
}

void LearnVelmoraColumnView::render() {
    // Open tutorials first, each group in the order received.
    std::vector<Card*> order;
    for (const auto& tutorial : category_->tutorials) {
        Card* c = cards_.at(tutorial->id);
        if (std::find(order.begin(), order.end(), c) == order.end()) order.push_back(c);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](Card* a, Card* b) { return LearnVelmoraTutorial::comesBefore(*a->tutorial(), *b->tutorial()); });
    if (cards() != std::vector<QWidget*>(order.begin(), order.end())) {
        for (auto* c : order) list_->removeWidget(c);
        for (std::size_t i = 0; i < order.size(); ++i) list_->insertWidget(static_cast<int>(i), order[i]);
    }
    const auto state = manager_.completionState.value();
    for (auto* c : order) c->render(c->tutorial()->id == expandViewId_, state);
}

void LearnVelmoraColumnView::toggleCard(const std::shared_ptr<LearnVelmoraTutorial>& tutorial) {
    std::weak_ptr<bool> alive = alive_;
    Activity::animateOnMain([this, alive, id = tutorial->id] {
        if (!alive.lock()) return;
        expandViewId_ = expandViewId_ == id ? std::string() : id;
        render();
    });
}

void LearnVelmoraColumnView::markCompleted(const std::shared_ptr<LearnVelmoraTutorial>& tutorial) {
    manager_.markTutorialCompleted(tutorial->name);
    hovered_ = false;
    render();
}

void LearnVelmoraColumnView::openVideo(const LearnVelmoraTutorial& tutorial) {
    if (tutorial.video) (void)platform::Workspace::shared()->openURLWithDefaultApplication(tutorial.video->toString().toStdString());
    Telemetry::record(telemetry::Command::learn_velmora_video_clicked,
                      {{telemetry::MDKeys::source, JSON(std::string(LearnVelmoraTutorial::rawValue(tutorial.name)))}});
}

// ---- The grid of columns ----

QString LearnVelmoraGridView::headerName(const LearnVelmoraCategory::Name& name) {
    using Kind = LearnVelmoraCategory::Name::Kind;
    switch (name.kind) {
    case Kind::settings: return QStringLiteral("Settings");
    case Kind::velmora_dot: return QStringLiteral("Velmora Dot");
    case Kind::meetings: return QStringLiteral("Meetings");
    case Kind::ask_velmora: return QStringLiteral("Ask Velmora");
    case Kind::unknown: return QString::fromStdString(name.text);
    }
    return {};
}

LearnVelmoraGridView::LearnVelmoraGridView(LearnVelmoraManager& manager, LearnVelmoraCategories categories, QWidget* parent)
    : QScrollArea(parent), manager_(manager), categories_(std::move(categories)) {
    setObjectName("learnGrid");
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    // Room below the columns for the sideways bar, which is laid over the content.
    row->setContentsMargins(learn_velmora_grid_view::kGridSidePadding, 0, learn_velmora_grid_view::kGridSidePadding, style::scrollBarExtent);
    row->setSpacing(style::defaultSpacing);
    row->addStretch();
    for (const auto& category : categories_) {
        auto* column = new Surface(style::color("neutral-75"), learn_velmora_grid_view::kColumnCornerRadius);
        column->setStroke(style::color("neutral-25"));
        column->setObjectName(QString::fromStdString("column-" + category->id));
        column->setFixedWidth(columnWidth);
        auto* stack = new QVBoxLayout(column);
        stack->setContentsMargins(learn_velmora_grid_view::kColumnPadding, learn_velmora_grid_view::kColumnPadding, learn_velmora_grid_view::kColumnPadding, learn_velmora_grid_view::kColumnPadding);
        stack->setSpacing(0);

        auto* header = new QHBoxLayout;
        header->setContentsMargins(0, 0, 0, 0);
        header->setSpacing(style::defaultSpacing);
        auto* placeholder = new LoadingShape(learn_velmora_grid_view::kIconCircle, learn_velmora_grid_view::kIconCircle, LoadingShape::circle());
        placeholder->setFixedSize(learn_velmora_grid_view::kIconCircle, learn_velmora_grid_view::kIconCircle);
        auto* icon = new RemoteImage(category->icon, placeholder, [](const QImage& image) -> QWidget* {
            return new WhiteBubbleImage(image, learn_velmora_grid_view::kIconCircle, learn_velmora_grid_view::kIconSize);
        });
        icon->setObjectName("categoryIcon");
        icon->setFixedSize(learn_velmora_grid_view::kIconCircle, learn_velmora_grid_view::kIconCircle);
        header->addWidget(icon);
        auto* name = permissionText(headerName(category->name), 18, "woodsmoke");
        name->setObjectName("categoryName");
        header->addWidget(name);
        header->addStretch();
        auto* pillFace = new Surface(style::color("surfaces"), learn_velmora_grid_view::kPillHeight / 2.0);
        pillFace->setFixedHeight(learn_velmora_grid_view::kPillHeight);
        auto* pillLayout = new QHBoxLayout(pillFace);
        pillLayout->setContentsMargins(learn_velmora_grid_view::kPillPadding, 0, learn_velmora_grid_view::kPillPadding, 0);
        auto* pill = new QLabel;
        pill->setObjectName("progressPill");
        pill->setFont(style::font("MatterSQTrial-Regular", 12));
        pillLayout->addWidget(pill);
        header->addWidget(pillFace);
        learn_velmora_grid_view::renderPill(*pill, *category);
        pills_.push_back(pill);
        stack->addLayout(header);
        stack->addSpacing(style::defaultSpacing);

        auto* cards = new LearnVelmoraColumnView(manager_, category);
        stack->addWidget(cards, 1);
        columns_.push_back(cards);
        row->addWidget(column);
    }
    row->addStretch();
    setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turns it on: the page shows between the columns
    content->installEventFilter(this);
    manager_.objectWillChange.sink(DispatchQueue::main(), [this](const LearnVelmoraManager::Change&) { refresh(); }).store(subscriptions_);
}

QSize LearnVelmoraGridView::sizeHint() const {
    return QSize(QScrollArea::sizeHint().width(), widget() ? widget()->sizeHint().height() : 0);
}

QSize LearnVelmoraGridView::minimumSizeHint() const {
    return QSize(QScrollArea::minimumSizeHint().width(), widget() ? widget()->minimumSizeHint().height() : 0);
}

bool LearnVelmoraGridView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

void LearnVelmoraGridView::refresh() {
    for (std::size_t i = 0; i < categories_.size(); ++i) learn_velmora_grid_view::renderPill(*pills_[i], *categories_[i]);
    for (auto* column : columns_) column->render();
}

} // namespace velmora::app
