#include "Velmora/permissions/LearnVelmoraRootView.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>

#include "Velmora/permissions/LearnVelmoraGridView.h"
#include "Velmora/permissions/PermissionViews.h"
#include "Velmora/ui/controls/LearnVelmoraProgressBar.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/helpers/Animation.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/accounts/Profile.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

namespace learn_velmora_root_view {
namespace {

using State = LearnVelmoraManager::CategoriesState;

constexpr int kPagePadding = 56;
constexpr int kHeaderSpacing = 32;
constexpr int kTitleSpacing = 12;
constexpr int kExplanationWidth = 800;
constexpr int kGridTop = 30;
constexpr int kLoadingSize = 120;
constexpr double kBarWidth = 96;
constexpr double kBarHeight = 8;
constexpr int kBelowEmptyText = 8;

const char* explanation =
    "Master Velmora by completing the tutorials below. Revisit this page any time to see your progress and understand how "
    "you can get the most out of Velmora.";

} // namespace
} // namespace learn_velmora_root_view

QString LearnVelmoraRootView::greetingName() {
    const auto profile = Profile::current().load()->value();
    if (!profile || !profile->name) return {};
    const auto words = QString::fromStdString(*profile->name).split(' ', Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.front();
}

LearnVelmoraRootView::LearnVelmoraRootView(LearnVelmoraManager& manager, QWidget* parent) : QWidget(parent), manager_(manager) {
    setObjectName("learnVelmora");
    pages_ = new QStackedLayout(this);

    loading_ = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading_);
    loadingLayout->setContentsMargins(0, 0, 0, 0);
    pages_->addWidget(loading_);

    // The page scrolls up and down when the window is too short for it (or a
    // card opens); the grid inside scrolls sideways.
    scroll_ = new QScrollArea;
    scroll_->setObjectName("page");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->viewport()->setAutoFillBackground(false);
    page_ = new QWidget;
    page_->setObjectName("pageContent");
    auto* column = new QVBoxLayout(page_);
    column->setContentsMargins(0, learn_velmora_root_view::kPagePadding, 0, learn_velmora_root_view::kPagePadding);
    column->setSpacing(style::defaultSpacing);
    auto* header = new QVBoxLayout;
    header->setContentsMargins(learn_velmora_root_view::kPagePadding, 0, learn_velmora_root_view::kPagePadding, 0);
    header->setSpacing(learn_velmora_root_view::kHeaderSpacing);
    auto* titles = new QVBoxLayout;
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(learn_velmora_root_view::kTitleSpacing);
    greeting_ = permissionText({}, 15, "dark-headings");
    greeting_->setObjectName("greeting");
    titles->addWidget(greeting_);
    auto* title = permissionText(LocalizedStrings::learnVelmora(), 40, "dark-headings");
    title->setObjectName("title");
    titles->addWidget(title);
    explanation_ = permissionText(QString::fromUtf8(learn_velmora_root_view::explanation), 15, "dark-headings");
    explanation_->setObjectName("explanation");
    explanation_->setWordWrap(true);
    explanation_->setMaximumWidth(learn_velmora_root_view::kExplanationWidth);
    titles->addWidget(explanation_);
    header->addLayout(titles);
    progressRow_ = new QWidget;
    auto* progress = new QHBoxLayout(progressRow_);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(style::defaultSpacing);
    progressLabel_ = permissionText({}, 15, "dark-headings");
    progressLabel_->setObjectName("progressLabel");
    progress->addWidget(progressLabel_);
    progress->addStretch();
    header->addWidget(progressRow_);
    column->addLayout(header);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    column->addLayout(body_, 1);

    empty_ = new QWidget;
    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->addStretch();
    auto* none = permissionText(LocalizedStrings::noAvailableTutorials(), 15, "dark-headings", 12, "MatterSQTrial-Medium");
    none->setObjectName("noTutorials");
    emptyLayout->addWidget(none, 0, Qt::AlignHCenter);
    emptyLayout->addSpacing(learn_velmora_root_view::kBelowEmptyText);
    emptyLayout->addStretch();
    body_->addWidget(empty_);
    scroll_->setWidget(page_);
    page_->setAutoFillBackground(false);  // setWidget turns it on: the window's ground shows
    pages_->addWidget(scroll_);

    render();
    auto& main = DispatchQueue::main();
    manager_.categories.sink(main, [this](const learn_velmora_root_view::State&) { render(); }).store(subscriptions_);
    manager_.objectWillChange.sink(main, [this](const LearnVelmoraManager::Change&) { render(); }).store(subscriptions_);
}

QWidget* LearnVelmoraRootView::currentContent() const { return pages_->currentWidget(); }

void LearnVelmoraRootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    manager_.fetchTutorials();
}

void LearnVelmoraRootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The grid below takes every spare point, so the wrapped explanation
    // keeps the height its lines need at the width it gets.
    const int width = std::min(learn_velmora_root_view::kExplanationWidth, this->width() - 2 * learn_velmora_root_view::kPagePadding);
    explanation_->setMinimumHeight(explanation_->heightForWidth(std::max(width, 1)));
}

void LearnVelmoraRootView::render() {
    const auto state = manager_.categories.value();
    if (const auto* failed = state.get<learn_velmora_root_view::State::Error>()) {
        // One panel per error: a refresh while it stands keeps it.
        if (error_ && shownError_ == failed->error) {
            pages_->setCurrentWidget(error_);
            return;
        }
        delete error_;
        shownError_ = failed->error;
        error_ = new VmGenericErrorMessageView(failed->error);
        error_->setObjectName("errorPanel");
        pages_->addWidget(error_);
        pages_->setCurrentWidget(error_);
        return;
    }
    const auto* loaded = state.get<learn_velmora_root_view::State::Success>();
    if (!loaded) {
        if (!spinner_) {
            spinner_ = new LoadingIndicator(QSizeF(learn_velmora_root_view::kLoadingSize, learn_velmora_root_view::kLoadingSize));
            spinner_->setObjectName("loading");
            static_cast<QVBoxLayout*>(loading_->layout())->addWidget(spinner_, 0, Qt::AlignCenter);
        }
        pages_->setCurrentWidget(loading_);
        return;
    }
    renderPage(loaded->value);
    pages_->setCurrentWidget(scroll_);
}

void LearnVelmoraRootView::renderPage(const LearnVelmoraCategories& categories) {
    const QString name = greetingName();
    greeting_->setVisible(!name.isEmpty());
    greeting_->setText(LocalizedStrings::welcome() + ", " + name);

    int total = 0;
    int completed = 0;
    for (const auto& category : categories) {
        for (const auto& tutorial : category->tutorials) {
            ++total;
            completed += tutorial->completed ? 1 : 0;
        }
    }
    const bool allDone = completed == total;
    delete progressBar_;
    progressBar_ = new LearnVelmoraProgressBar(completed, total, learn_velmora_root_view::kBarWidth, learn_velmora_root_view::kBarHeight);
    progressBar_->setObjectName("progressBar");
    static_cast<QHBoxLayout*>(progressRow_->layout())->insertWidget(0, progressBar_);
    progressLabel_->setText(LocalizedStrings::lookup("Localizable", "%lld of %lld Completed",
                                                     {QString::number(completed), QString::number(total)}, "%@ of %@ Completed") +
                            (allDone ? QStringLiteral(" \U0001F389") : QString()));

    // A new list gets a new grid; a changed flag only refreshes the one shown.
    if (grid_ && shownList_ == categories) {
        grid_->refresh();
    } else {
        delete grid_;
        grid_ = nullptr;
        if (total > 0) {
            grid_ = new LearnVelmoraGridView(manager_, categories);
            body_->addWidget(grid_, 1);
            grid_->setContentsMargins(0, learn_velmora_root_view::kGridTop, 0, 0);
        }
    }
    shownList_ = categories;
    empty_->setVisible(total == 0);
}

} // namespace velmora::app
