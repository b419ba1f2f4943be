#include "Velmora/ask/AskVelmoraEmptyView.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Velmora/ask/AskVelmoraCards.h"
#include "Velmora/ask/AskVelmoraCurrentThreadTopBar.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ask/AskPageShared.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"

namespace velmora::app {
namespace ask_velmora_empty_view {
namespace {

using State = AskVelmoraEmptyViewModel::State;

constexpr int kCardSpacing = 16;
constexpr int kHeaderTop = 12;
constexpr int kHeaderBottom = 16;
constexpr int kIconSize = 16;
constexpr int kIconPadding = 8;
constexpr int kBottomPadding = 24;
constexpr int kPlaceholders = 4;

bool sameSet(const std::vector<AskVelmoraThread::Reference>& a, const std::vector<AskVelmoraThread::Reference>& b) {
    const auto within = [](const auto& x, const auto& y) {
        return std::all_of(x.begin(), x.end(), [&](const auto& r) { return std::find(y.begin(), y.end(), r) != y.end(); });
    };
    return within(a, b) && within(b, a);
}

// Lays the cards out from the left edge of the row, as many abreast as fit at
// their narrowest; they share the width, up to their full width. What does
// not fit goes on to more lines, the cards spread evenly over them (two and
// two rather than three and one). The row never scrolls sideways.
class CardRowLayout : public QLayout {
public:
    explicit CardRowLayout(QWidget* parent) : QLayout(parent) {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(kCardSpacing);
    }
    ~CardRowLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }

    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int i) const override { return i >= 0 && i < count() ? items_[static_cast<std::size_t>(i)] : nullptr; }
    QLayoutItem* takeAt(int i) override {
        if (i < 0 || i >= count()) return nullptr;
        QLayoutItem* item = items_[static_cast<std::size_t>(i)];
        items_.erase(items_.begin() + i);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return grid(width).height; }
    QSize sizeHint() const override {
        const int n = count();
        return {n > 0 ? n * AskVelmoraCardView::cardSize.width() + (n - 1) * spacing() : 0, grid(QWIDGETSIZE_MAX).height};
    }
    QSize minimumSize() const override { return {count() > 0 ? AskVelmoraCardView::minimumWidth : 0, grid(QWIDGETSIZE_MAX).height}; }

    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        const Grid g = grid(rect.width());
        for (int i = 0; i < count(); ++i) {
            const int column = i % g.columns;
            const int line = i / g.columns;
            items_[static_cast<std::size_t>(i)]->setGeometry(
                QRect(rect.x() + column * (g.cardWidth + spacing()), rect.y() + line * (cardHeight + spacing()), g.cardWidth, cardHeight));
        }
    }

private:
    static constexpr int cardHeight = AskVelmoraCardView::cardSize.height();
    struct Grid {
        int columns = 1;
        int cardWidth = 0;
        int height = 0;
    };
    Grid grid(int width) const {
        const int n = count();
        if (n == 0) return {1, 0, cardHeight};
        const int gap = spacing();
        int columns = n;
        while (columns > 1 && columns * AskVelmoraCardView::minimumWidth + (columns - 1) * gap > width) --columns;
        const int lines = (n + columns - 1) / columns;
        columns = (n + lines - 1) / lines;
        const int shared = width >= QWIDGETSIZE_MAX ? AskVelmoraCardView::cardSize.width() : (width - (columns - 1) * gap) / columns;
        return {columns, std::clamp(shared, 0, AskVelmoraCardView::cardSize.width()), lines * cardHeight + (lines - 1) * gap};
    }

    std::vector<QLayoutItem*> items_;
};

} // namespace
} // namespace ask_velmora_empty_view

// ---- The view model ---------------------------------------------------------------

AskVelmoraEmptyViewModel::AskVelmoraEmptyViewModel(const std::string& threadId)
    : self_(std::make_shared<AskVelmoraEmptyViewModel*>(this)) {
    getSuggestedQuestions(threadId);
}

AskVelmoraEmptyViewModel::~AskVelmoraEmptyViewModel() {
    self_.reset();
    suggestCancellable_.cancel();
}

void AskVelmoraEmptyViewModel::getSuggestedQuestions(const std::string& threadId) {
    Log::debug([&] { return "getting suggested questions for thread id " + threadId; });
    suggestedQuestions.send(ask_velmora_empty_view::State::loading());
    const std::weak_ptr<AskVelmoraEmptyViewModel*> self = self_;
    // Replacing the handle cancels a request still waiting.
    suggestCancellable_ = Cloud::askVelmoraSuggested(threadId).callAsync([self](const Cloud::Result& r) {
        if (!r) {
            Log::error("failGetSuggestedQuestions", [] { return "failed to get suggested questions"; });
            DispatchQueue::main().async([self, error = r.error()] {
                if (auto alive = self.lock()) (*alive)->suggestedQuestions.send(ask_velmora_empty_view::State::error(error));
            });
            return;
        }
        Log::debug([] { return "got suggested questions"; });
        thread_local std::mt19937_64 random{std::random_device{}()};
        auto questions = SuggestedQuestion::choose(*r, random);
        DispatchQueue::main().async([self, questions = std::move(questions)]() mutable {
            if (auto alive = self.lock()) (*alive)->suggestedQuestions.send(ask_velmora_empty_view::State::success(std::move(questions)));
        });
    });
}

// ---- The cards row ---------------------------------------------------------------

AskVelmoraSuggestionCards::AskVelmoraSuggestionCards(Ask ask, QWidget* parent) : QWidget(parent), ask_(std::move(ask)) {
    setObjectName(QStringLiteral("suggestionCards"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, ask_velmora_empty_view::kBottomPadding);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, ask_velmora_empty_view::kHeaderTop, 0, ask_velmora_empty_view::kHeaderBottom);
    header->setSpacing(style::defaultSpacing);
    auto* icon = new ImageView(style::image("suggested"), ImageView::ContentMode::fit, this);
    icon->setFixedSize(ask_velmora_empty_view::kIconSize, ask_velmora_empty_view::kIconSize);
    header->addSpacing(ask_velmora_empty_view::kIconPadding);
    header->addWidget(icon);
    header->addSpacing(ask_velmora_empty_view::kIconPadding);
    auto* title = new QLabel(ask::localized("Suggested Questions"), this);
    title->setObjectName(QStringLiteral("suggestedTitle"));
    title->setFont(style::font("MatterSQTrial-Regular", 15));
    style::setTextColor(*title, "dark-headings");
    header->addWidget(title, 1);
    column->addLayout(header);

    // The row starts where its header starts, on narrow and wide pages alike.
    row_ = new QWidget(this);
    row_->setObjectName(QStringLiteral("suggestionRow"));
    cards_ = new ask_velmora_empty_view::CardRowLayout(row_);
    column->addWidget(row_);
    setState(ask_velmora_empty_view::State::idle());
}

std::vector<QWidget*> AskVelmoraSuggestionCards::cards() const {
    std::vector<QWidget*> out;
    for (int i = 0; i < cards_->count(); ++i) {
        if (QWidget* w = cards_->itemAt(i)->widget()) out.push_back(w);
    }
    return out;
}

void AskVelmoraSuggestionCards::setState(const ask_velmora_empty_view::State& state) {
    while (QLayoutItem* item = cards_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* content = row_;
    if (const auto* loaded = state.get<ask_velmora_empty_view::State::Success>()) {
        std::size_t n = 0;
        for (const auto& q : loaded->value) cards_->addWidget(new AskVelmoraCardView(q, AskVelmoraCardView::paletteColor(n++), ask_, content));
    } else if (state.is<ask_velmora_empty_view::State::Error>()) {
        for (auto* card : DefaultAskVelmoraCardsView::make(ask_, content)) cards_->addWidget(card);
    } else {
        for (int i = 0; i < ask_velmora_empty_view::kPlaceholders; ++i) cards_->addWidget(new AskVelmoraCardLoadingView(content));
    }
    // Placed and shown with this state, not a turn of the event loop later.
    cards_->activate();
    for (QWidget* card : cards()) card->show();
}

// ---- The empty view ---------------------------------------------------------------

AskVelmoraEmptyView::AskVelmoraEmptyView(Binding<bool> displaySourceSelectionModal, Binding<bool> displayShareModal, bool threadsVisible,
                                         AskVelmoraThreadPartialPtr partial, AskVelmoraThreadPtr thread,
                                         std::function<void(const std::string&)> ask, QWidget* parent)
    : QWidget(parent), thread_(std::move(thread)), viewModel_(thread_->id), referenceSet_(thread_->references.value()) {
    setObjectName(QStringLiteral("askEmptyView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style::defaultSpacing);
    wasShowingSources_ = displaySourceSelectionModal.get && displaySourceSelectionModal.get();
    topBar_ = new AskVelmoraCurrentThreadTopBar(thread_, std::move(partial), threadsVisible, displaySourceSelectionModal,
                                                std::move(displayShareModal), this);
    column->addWidget(topBar_);
    column->addStretch();
    cards_ = new AskVelmoraSuggestionCards(std::move(ask), this);
    column->addWidget(cards_);

    subs_.push_back(viewModel_.suggestedQuestions.sink(DispatchQueue::main(), [this](const ask_velmora_empty_view::State& s) { cards_->setState(s); }));
    subs_.push_back(thread_->references.sink(DispatchQueue::main(), [this](const auto&) { render(); }));
}

void AskVelmoraEmptyView::render() {
    shows_ = thread_->owner.isMe || !thread_->references.value().empty();
    cards_->setVisible(shows_);
}

void AskVelmoraEmptyView::sourceSelectionModalChanged(bool shown) {
    const bool closed = wasShowingSources_ && !shown;
    wasShowingSources_ = shown;
    if (!closed) return;
    const auto now = thread_->references.value();
    if (ask_velmora_empty_view::sameSet(now, referenceSet_)) return;
    viewModel_.getSuggestedQuestions(thread_->id);
    referenceSet_ = now;
}

} // namespace velmora::app
