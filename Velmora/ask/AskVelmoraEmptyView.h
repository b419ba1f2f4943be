#pragma once
// What the open Ask thread shows while it has no messages: its top bar and,
// at the bottom, up to four suggested questions for it from the backend
// (placeholders while they load, the built-in questions when they cannot be
// fetched). Pressing one asks it. Closing the sources sheet with changed
// sources fetches the suggestions again.
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

#include "Velmora/ask/AskVelmoraThread.h"
#include "Velmora/ask/SuggestedQuestion.h"
#include "Velmora/ask/VmThreads.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "VelmoraKit/accounts/GenericLoadingState.h"
#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/Subject.h"

class QLayout;

namespace velmora::app {

class AskVelmoraCurrentThreadTopBar;

class AskVelmoraEmptyViewModel {
public:
    using State = GenericLoadingState<std::vector<SuggestedQuestion>, cloud::CloudError>;

    // Starts fetching the thread's suggestions at once.
    explicit AskVelmoraEmptyViewModel(const std::string& threadId);
    ~AskVelmoraEmptyViewModel();

    CurrentValueSubject<State> suggestedQuestions{State::idle()};

    // Loading again; a fetch still waiting is cancelled and never reports.
    void getSuggestedQuestions(const std::string& threadId);

    AskVelmoraEmptyViewModel(const AskVelmoraEmptyViewModel&) = delete;
    AskVelmoraEmptyViewModel& operator=(const AskVelmoraEmptyViewModel&) = delete;

private:
    Cancellable suggestCancellable_;
    std::shared_ptr<AskVelmoraEmptyViewModel*> self_;
};

// The header and the row of cards for one state of the suggestions.
class AskVelmoraSuggestionCards : public QWidget {
public:
    using Ask = std::function<void(const std::string&)>;
    AskVelmoraSuggestionCards(Ask ask, QWidget* parent = nullptr);
    void setState(const AskVelmoraEmptyViewModel::State& state);
    // The cards (or placeholders) in the row, in order.
    std::vector<QWidget*> cards() const;
    // The cards' row: as wide as the header, as many lines as the cards need.
    QWidget* row() const { return row_; }

private:
    Ask ask_;
    QWidget* row_ = nullptr;
    QLayout* cards_ = nullptr;
};

class AskVelmoraEmptyView : public QWidget {
public:
    AskVelmoraEmptyView(Binding<bool> displaySourceSelectionModal, Binding<bool> displayShareModal, bool threadsVisible,
                        AskVelmoraThreadPartialPtr partial, AskVelmoraThreadPtr thread, std::function<void(const std::string&)> ask,
                        QWidget* parent = nullptr);

    AskVelmoraEmptyViewModel& viewModel() { return viewModel_; }
    AskVelmoraCurrentThreadTopBar* topBar() const { return topBar_; }
    // Null while the row is not shown (a shared thread without sources).
    AskVelmoraSuggestionCards* suggestionCards() const { return shows_ ? cards_ : nullptr; }
    // The sources sheet changed from shown to hidden (the owner tells).
    void sourceSelectionModalChanged(bool shown);

private:
    void render();

    AskVelmoraThreadPtr thread_;
    AskVelmoraEmptyViewModel viewModel_;
    std::vector<AskVelmoraThread::Reference> referenceSet_; // compared as a set
    bool wasShowingSources_ = false;
    bool shows_ = false;
    AskVelmoraCurrentThreadTopBar* topBar_ = nullptr;
    QWidget* cardsRow_ = nullptr;
    AskVelmoraSuggestionCards* cards_ = nullptr;
    std::vector<Cancellable> subs_; // last: cancelled first
};

} // namespace velmora::app
