#include "Velmora/meetings/speakers/SpeakerRemoteSearchView.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>

#include "Velmora/meetings/MeetingViewModel.h"
#include "Velmora/meetings/speakers/SpeakerAvatar.h"
#include "Velmora/meetings/speakers/SpeakerNameChoicesViewModel.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "Velmora/ui/helpers/Loading.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/SizeReaders.h"
#include "Velmora/ui/helpers/Style.h"
#include "Velmora/ui/helpers/WidgetText.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/system/VelmoraKit.h"

namespace velmora::app {

namespace speaker_remote_search_view {
namespace {

using namespace widgettext;
using ChoicesState = SpeakerNameChoicesViewModel::LoadingState;

constexpr double kPanelRadius = 10;
constexpr int kPanelTop = 20;
constexpr int kPanelBottom = 16;
constexpr int kPanelLeading = 16;
constexpr int kPanelTrailing = 6;
constexpr int kHeaderPadding = 12;
constexpr double kSearchIcon = 24;
constexpr int kSearchIconLeading = 4;
constexpr double kClearIcon = 16;
constexpr double kBarRadius = 12;
constexpr int kBarHorizontal = 10;
constexpr int kBarVertical = 8;
constexpr int kBarOuterLeading = 10;
constexpr int kBarOuterTrailing = 20;
constexpr int kBarOuterVertical = 8;
constexpr int kRowsSpacing = 4;
constexpr int kRowsTrailing = 10;
constexpr int kPlaceholderSpacing = 12;
constexpr double kPlaceholderHeight = 32;
constexpr double kPlaceholderRadius = 6;
constexpr int kPlaceholderSides = 16;
constexpr int kFooterTrailing = 20;
constexpr int kFooterTop = 4;
constexpr int kFooterQueryPadding = 10;
constexpr double kEnterKeySquare = 24;
constexpr double kEnterKeyRadius = 8;
constexpr double kEnterKeyIcon = 16;
constexpr int kRowVertical = 8;
constexpr int kRowHorizontal = 14;
constexpr int kRowSpacing = 8;
constexpr double kRowAvatar = 32;
constexpr double kRowAvatarRadius = 4;
constexpr double kHoverOpacity = 0.25;
constexpr double kLineSpacing = 12;
constexpr int kEmptyQueryPadding = 16;

QString nameOf(const MeetingSpeaker& speaker) {
    if (speaker.userProvidedLabel) return QString::fromStdString(*speaker.userProvidedLabel);
    return QStringLiteral("Speaker ") + QString::fromStdString(speaker.letter());
}

} // namespace
} // namespace speaker_remote_search_view

// ---- SpeakerRowView ----

SpeakerRowView::SpeakerRowView(MeetingSpeaker initialSpeaker, MeetingSpeaker speaker, QString actionButtonTitle,
                               std::shared_ptr<MeetingViewModel> viewModel, std::function<void()> dismissAction, QWidget* parent)
    : QWidget(parent), initialSpeaker_(std::move(initialSpeaker)), speaker_(std::move(speaker)), viewModel_(std::move(viewModel)),
      dismissAction_(std::move(dismissAction)) {
    setObjectName("speakerRow");
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* content = new QWidget;
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(speaker_remote_search_view::kRowHorizontal, speaker_remote_search_view::kRowVertical, speaker_remote_search_view::kRowHorizontal, speaker_remote_search_view::kRowVertical);
    row->setSpacing(speaker_remote_search_view::kRowSpacing);
    row->addWidget(new SpeakerAvatar(speaker_, style::font("MatterSQTrial-Regular", 12), false, speaker_remote_search_view::kRowAvatar, speaker_remote_search_view::kRowAvatarRadius), 0,
                   Qt::AlignVCenter);
    name_ = widgettext::line(speaker_remote_search_view::nameOf(speaker_), "MatterSQTrial-Regular", 15, "dark-body", Qt::ElideMiddle, "name");
    row->addWidget(name_, 1, Qt::AlignVCenter);
    row->addWidget(widgettext::text(actionButtonTitle, "MatterSQTrial-Regular", 13, "links", 0, "action"), 0, Qt::AlignVCenter);
    button_ = new VmButton(content, nullptr, [this] { assign(); });
    button_->setAccessibleName(actionButtonTitle + " " + speaker_remote_search_view::nameOf(speaker_));
    button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    button_->onHoverChanged = [this](bool hovered) {
        hovered_ = hovered;
        update();
    };
    outer->addWidget(button_);
}

void SpeakerRowView::assign() {
    const auto viewModel = viewModel_;
    const auto dismiss = dismissAction_;
    viewModel->assignSpeakerName(initialSpeaker_, speaker_.userProvidedLabel.value_or(""), false);
    if (dismiss) dismiss();
}

void SpeakerRowView::setCornerRadius(double radius) {
    radius_ = radius;
    update();
}

void SpeakerRowView::paintEvent(QPaintEvent*) {
    if (!hovered_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = style::color("plum-25");
    fill.setAlphaF(speaker_remote_search_view::kHoverOpacity);
    p.fillPath(painting::roundedRect(QRectF(rect()), radius_), fill);
}

// ---- SearchFooter ----

SearchFooter::SearchFooter(std::string query, MeetingSpeaker speaker, std::shared_ptr<MeetingViewModel> viewModel,
                           std::function<void()> dismissAction, QWidget* parent)
    : QWidget(parent) {
    setObjectName("searchFooter");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, speaker_remote_search_view::kFooterTop, 0, 0);
    row->setSpacing(style::defaultSpacing);
    queryText_ = widgettext::text("\"" + QString::fromStdString(query) + "\"", "MatterSQTrial-Regular", 15, "dark-headings", 0, "query");
    queryText_->setContentsMargins(speaker_remote_search_view::kFooterQueryPadding, 0, speaker_remote_search_view::kFooterQueryPadding, 0);
    row->addWidget(queryText_, 0, Qt::AlignVCenter);
    row->addStretch(1);

    auto* content = new QWidget;
    auto* inner = new QHBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(style::defaultSpacing);
    auto* key = new QWidget;
    key->setFixedSize(int(speaker_remote_search_view::kEnterKeySquare), int(speaker_remote_search_view::kEnterKeySquare));
    auto* keyLayout = new QHBoxLayout(key);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    keyLayout->addWidget(widgettext::tintedImage("enter-key", speaker_remote_search_view::kEnterKeyIcon, "cloud-burst"), 0, Qt::AlignCenter);
    overlay(*key, roundedBorder(style::color("neutral-100"), speaker_remote_search_view::kEnterKeyRadius));
    inner->addWidget(key, 0, Qt::AlignVCenter);
    createLabel_ = widgettext::text(widgettext::localized("Create Speaker"), "MatterSQTrial-Regular", 13, "dark-body", 0, "createLabel");
    inner->addWidget(createLabel_, 0, Qt::AlignVCenter);
    create_ = new VmButton(content, nullptr, [query, speaker, viewModel, dismissAction] {
        // The text as typed, spaces and all.
        viewModel->assignSpeakerName(speaker, query, true);
        if (dismissAction) dismissAction();
    });
    create_->setObjectName("createSpeaker");
    create_->setAccessibleName(createLabel_->text());
    create_->onHoverChanged = [this](bool hovered) {
        hovered_ = hovered;
        widgettext::recolor(*createLabel_, hovered ? "links" : "dark-body");
    };
    row->addWidget(create_, 0, Qt::AlignVCenter);
}

// ---- EmptyFilteredSpeakersResultsView ----

EmptyFilteredSpeakersResultsView::EmptyFilteredSpeakersResultsView(const std::string& userQuery, QWidget* parent)
    : QWidget(parent) {
    setObjectName("emptyResults");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addStretch(1);
    const bool searched = !userQuery.empty();
    for (const char* key : searched ? std::vector<const char*>{"We couldn't find", "any speaker for"}
                                    : std::vector<const char*>{"There is no attendee", "Search for attendees"}) {
        auto* l = widgettext::text(widgettext::localized(key), "MatterSQTrial-Regular", 13, "dark-body", speaker_remote_search_view::kLineSpacing, "line");
        l->setAlignment(Qt::AlignHCenter);
        column->addWidget(l, 0, Qt::AlignHCenter);
    }
    column->addSpacing(4);
    auto* query = widgettext::line(QString::fromStdString(userQuery), "MatterSQTrial-Regular", 13, "dark-headings", Qt::ElideRight, "line");
    query->setAlignment(Qt::AlignHCenter);
    query->setContentsMargins(speaker_remote_search_view::kEmptyQueryPadding, 0, speaker_remote_search_view::kEmptyQueryPadding, 0);
    column->addWidget(query);
    column->addStretch(1);
    row->addLayout(column);
    row->addStretch(1);
}

std::vector<QString> EmptyFilteredSpeakersResultsView::lines() const {
    std::vector<QString> out;
    for (auto* label : findChildren<QLabel*>("line")) out.push_back(label->text());
    return out;
}

// ---- SpeakerRemoteSearchView ----

SpeakerRemoteSearchView::SpeakerRemoteSearchView(std::shared_ptr<MeetingViewModel> meetingViewModel, MeetingSpeaker targetSpeaker,
                                                 QString headerTitle, std::function<void(const std::string&)> onSubmitAction,
                                                 std::function<void()> dismissAction, QWidget* parent)
    : QWidget(parent), meetingViewModel_(std::move(meetingViewModel)), targetSpeaker_(std::move(targetSpeaker)),
      headerTitle_(std::move(headerTitle)), onSubmitAction_(std::move(onSubmitAction)), dismissAction_(std::move(dismissAction)) {
    setObjectName("speakerRemoteSearch");
    setFixedSize(width, height);
    setAttribute(Qt::WA_TranslucentBackground);
    build();
}

SpeakerRemoteSearchView::~SpeakerRemoteSearchView() = default;

MeetingSpeaker SpeakerRemoteSearchView::candidateSpeaker(const std::string& name) const {
    MeetingSpeaker candidate(VelmoraKit::Util::generateBase62(12), targetSpeaker_.label, name, std::nullopt, std::nullopt);
    candidate.type = MeetingSpeaker::SpeakerType::confirmed;
    return candidate;
}

void SpeakerRemoteSearchView::build() {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(speaker_remote_search_view::kPanelLeading, speaker_remote_search_view::kPanelTop, speaker_remote_search_view::kPanelTrailing, speaker_remote_search_view::kPanelBottom);
    column_->setSpacing(style::defaultSpacing);

    header_ = widgettext::line(headerTitle_, "MatterSQTrial-Regular", 18, "dark-headings", Qt::ElideMiddle, "header");
    header_->setContentsMargins(speaker_remote_search_view::kHeaderPadding, speaker_remote_search_view::kHeaderPadding, speaker_remote_search_view::kHeaderPadding, speaker_remote_search_view::kHeaderPadding);
    column_->addWidget(header_);

    auto* barHolder = new QWidget;
    auto* holderLayout = new QHBoxLayout(barHolder);
    holderLayout->setContentsMargins(speaker_remote_search_view::kBarOuterLeading, speaker_remote_search_view::kBarOuterVertical, speaker_remote_search_view::kBarOuterTrailing, speaker_remote_search_view::kBarOuterVertical);
    bar_ = new QWidget;
    bar_->setObjectName("searchBar");
    bar_->installEventFilter(this);
    holderLayout->addWidget(bar_);
    barBackground_ = roundedBorder(*bar_, style::color("neutral-25"), style::color("neutral-75"), speaker_remote_search_view::kBarRadius);
    auto* bar = new QHBoxLayout(bar_);
    bar->setContentsMargins(speaker_remote_search_view::kBarHorizontal, speaker_remote_search_view::kBarVertical, speaker_remote_search_view::kBarHorizontal, speaker_remote_search_view::kBarVertical);
    bar->setSpacing(style::defaultSpacing);
    bar->addSpacing(speaker_remote_search_view::kSearchIconLeading);
    bar->addWidget(widgettext::tintedImage("search-v2", speaker_remote_search_view::kSearchIcon, "woodsmoke"), 0, Qt::AlignVCenter);

    VmTextFieldOptions options;
    options.text = {[this] { return queryViewModel_ ? QString::fromStdString(queryViewModel_->query.value()) : QString(); },
                    [this](QString value) {
                        if (queryViewModel_) queryViewModel_->query.send(value.toStdString());
                    }};
    options.foregroundColor = Qt::black;
    options.font = style::font("MatterSQTrial-Regular", 13);
    options.textSelectionColor = style::color("plum-50");
    options.caretColor = QColor(Qt::black);
    options.placeholder = widgettext::localized("Search by name or email");
    options.placeholderColor = style::color("dark-body");
    options.isFocused = {[] { return false; }, [](bool) {}};
    options.onSubmit = [this] { submit(); };
    field_ = new VmTextField(std::move(options));
    field_->setObjectName("searchField");
    field_->field()->installEventFilter(this);
    bar->addWidget(field_, 1, Qt::AlignVCenter);

    clearIcon_ = widgettext::tintedImage("close", speaker_remote_search_view::kClearIcon, "dark-headings");
    auto* clear = new VmButton(clearIcon_, nullptr, [this] { clearQuery(); });
    clear->setObjectName("clear");
    clear->setAccessibleName(QStringLiteral("Clear"));
    clear->onHoverChanged = [this](bool hovered) {
        closeHovered_ = hovered;
        clearIcon_->setTemplateTint(style::color(hovered ? "links" : "dark-headings"));
    };
    clear_ = clear;
    bar->addWidget(clear_, 0, Qt::AlignVCenter);
    column_->addWidget(barHolder);

    resultsStack_ = new QStackedWidget;
    resultsStack_->setObjectName("results");
    auto* rows = new QWidget;
    rowsLayout_ = new QVBoxLayout(rows);
    rowsLayout_->setContentsMargins(0, 0, speaker_remote_search_view::kRowsTrailing, 0);
    rowsLayout_->setSpacing(speaker_remote_search_view::kRowsSpacing);
    list_ = widgettext::transparentScroll(rows);
    list_->setObjectName("list");
    resultsStack_->addWidget(list_);

    auto* shapes = new QWidget;
    auto* shapesLayout = new QVBoxLayout(shapes);
    shapesLayout->setContentsMargins(0, 0, speaker_remote_search_view::kRowsTrailing, 0);
    shapesLayout->setSpacing(speaker_remote_search_view::kPlaceholderSpacing);
    for (int i = 0; i < placeholderCount; ++i) {
        auto* shape = new LoadingShape(std::nullopt, speaker_remote_search_view::kPlaceholderHeight, LoadingShape::roundedRectangle(speaker_remote_search_view::kPlaceholderRadius));
        shape->setFixedHeight(int(speaker_remote_search_view::kPlaceholderHeight));
        shape->setObjectName("placeholder");
        shapesLayout->addWidget(shape);
    }
    auto* loadingHolder = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loadingHolder);
    loadingLayout->setContentsMargins(speaker_remote_search_view::kPlaceholderSides, 0, speaker_remote_search_view::kPlaceholderSides, 0);
    loadingLayout->addWidget(widgettext::transparentScroll(shapes));
    loading_ = loadingHolder;
    loading_->setObjectName("loading");
    resultsStack_->addWidget(loading_);
    column_->addWidget(resultsStack_, 1);

    footerHolder_ = new QWidget;
    auto* footerLayout = new QVBoxLayout(footerHolder_);
    footerLayout->setContentsMargins(0, 0, speaker_remote_search_view::kFooterTrailing, 0);
    footerLayout->setSpacing(0);
    column_->addWidget(footerHolder_);
    render();
}

void SpeakerRemoteSearchView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (queryViewModel_ || event->spontaneous()) return;
    queryViewModel_ = SpeakerNameChoicesViewModel::make();
    QPointer<SpeakerRemoteSearchView> self(this);
    auto refresh = [self](const auto&) {
        if (self) self->render();
    };
    queryViewModel_->query.sink(DispatchQueue::main(), refresh).store(subs_);
    queryViewModel_->results.sink(DispatchQueue::main(), refresh).store(subs_);
    queryViewModel_->resultsLoadingState.sink(DispatchQueue::main(), refresh).store(subs_);
    render();
}

QWidget* SpeakerRemoteSearchView::results() const { return resultsStack_->currentWidget(); }

std::vector<SpeakerRowView*> SpeakerRemoteSearchView::rows() const {
    std::vector<SpeakerRowView*> out;
    for (int i = 0; i < rowsLayout_->count(); ++i) {
        if (auto* row = dynamic_cast<SpeakerRowView*>(rowsLayout_->itemAt(i)->widget())) out.push_back(row);
    }
    return out;
}

void SpeakerRemoteSearchView::render() {
    const std::string query = queryViewModel_ ? queryViewModel_->query.value() : std::string();
    clear_->setVisible(!query.empty());
    if (field_->field()->text().toStdString() != query) field_->refresh();
    // The footer offers the text as it stands now.
    if (query.empty() != !footer_ || (footer_ && footerQuery_ != query)) {
        widgettext::clearLayoutLater(footerHolder_->layout());
        footer_ = nullptr;
        if (!query.empty()) {
            footer_ = new SearchFooter(query, targetSpeaker_, meetingViewModel_, dismissAction_);
            footerHolder_->layout()->addWidget(footer_);
        }
        footerQuery_ = query;
    }
    footerHolder_->setVisible(footer_ != nullptr);
    renderResults();
    renderBar();
}

void SpeakerRemoteSearchView::renderResults() {
    if (queryViewModel_ && shownResults_ != queryViewModel_->results.value()) {
        shownResults_ = queryViewModel_->results.value();
        rebuildRows();
    }
    const speaker_remote_search_view::ChoicesState state = queryViewModel_ ? queryViewModel_->resultsLoadingState.value() : speaker_remote_search_view::ChoicesState::idle();
    const std::string query = queryViewModel_ ? queryViewModel_->query.value() : std::string();
    auto replace = [this](QWidget*& slot, QWidget* view) {
        if (slot) {
            resultsStack_->removeWidget(slot);
            slot->deleteLater();
        }
        slot = view;
        resultsStack_->addWidget(view);
    };
    if (state.is<speaker_remote_search_view::ChoicesState::Success>() && !filteredOptions_.empty()) {
        resultsStack_->setCurrentWidget(list_);
    } else if (state.is<speaker_remote_search_view::ChoicesState::Success>()) {
        replace(empty_, new EmptyFilteredSpeakersResultsView(query));
        resultsStack_->setCurrentWidget(empty_);
    } else if (const auto* error = state.get<speaker_remote_search_view::ChoicesState::Error>()) {
        replace(error_, new VmGenericErrorMessageView(error->error));
        resultsStack_->setCurrentWidget(error_);
    } else {
        resultsStack_->setCurrentWidget(loading_);
    }
}

void SpeakerRemoteSearchView::rebuildRows() {
    widgettext::clearLayoutLater(rowsLayout_);
    filteredOptions_.clear();
    for (const auto& name : *shownResults_) filteredOptions_.push_back(candidateSpeaker(name));
    for (const auto& candidate : filteredOptions_) {
        auto* row = new SpeakerRowView(targetSpeaker_, candidate, widgettext::localized("Assign"), meetingViewModel_, dismissAction_);
        rowsLayout_->addWidget(row);
        // Every row is rounded by half the height measured last.
        QPointer<SpeakerRowView> guard(row);
        readSize(*row, [this, guard](QSizeF size) {
            rowHeight_ = size.height();
            for (auto* r : rows()) r->setCornerRadius(rowHeight_ / 2);
        });
    }
    rowsLayout_->addStretch(1);
}

void SpeakerRemoteSearchView::renderBar() {
    barBackground_->setColors(style::color(barHovered_ && !isFocused_ ? "neutral-75" : "neutral-25"), style::color("neutral-75"));
}

void SpeakerRemoteSearchView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = painting::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), speaker_remote_search_view::kPanelRadius);
    p.fillPath(shape, Qt::white);
    p.strokePath(shape, QPen(style::color("neutral-75"), 1));
}

void SpeakerRemoteSearchView::setFocused(bool focused) {
    isFocused_ = focused;
    renderBar();
}

void SpeakerRemoteSearchView::clearQuery() {
    if (queryViewModel_) queryViewModel_->query.send(std::string());
    field_->field()->clearFocus();
    setFocused(false);
    render();
}

void SpeakerRemoteSearchView::submit() {
    field_->field()->clearFocus();
    setFocused(false);
    const std::string query = queryViewModel_ ? queryViewModel_->query.value() : std::string();
    if (onSubmitAction_) onSubmitAction_(query);
}

bool SpeakerRemoteSearchView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == bar_) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            barHovered_ = event->type() == QEvent::Enter;
            renderBar();
        }
    } else if (field_ && watched == field_->field()) {
        if (event->type() == QEvent::FocusIn) setFocused(true);
        else if (event->type() == QEvent::FocusOut) setFocused(false);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora::app
