#pragma once
// The bottom block of the open Ask thread: "Clear Thread" while the thread
// has messages, then the bar (product mark, the question field with inline
// references, the thread's sources with their count and the send or stop
// button), or, for a thread shared with the user that has no sources, a
// warning in the bar's place. Everything it does goes through the chat view
// model; main thread only.
//
//   auto* bar = new AskVelmoraChatBar(AskVelmoraViewModel::shared(), column);
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "Velmora/ask/AskPageShared.h"
#include "Velmora/ask/AskVelmoraViewModel.h"
#include "Velmora/ask/VmTextFieldQuery.h"
#include "Velmora/ui/controls/VmButton.h"
#include "VelmoraKit/core/Cancellable.h"

class QHBoxLayout;
class QLabel;

namespace velmora::app {

class ImageView;
class SheetPresenter;
class VmPillButton;
class VmReferenceTextField;

// "Clear Thread", at the right.
class AskVelmoraClearThreadButton : public QWidget {
public:
    explicit AskVelmoraClearThreadButton(AskVelmoraViewModel& askVelmoraViewModel, QWidget* parent = nullptr);
    VmPillButton* button() const { return button_; }

private:
    VmPillButton* button_ = nullptr;
};

// In the bar's place for a shared thread without sources.
class AskVelmoraChatBarWarningView : public ask::RoundedPanel {
public:
    explicit AskVelmoraChatBarWarningView(QWidget* parent = nullptr);
};

// The paperclip and the count of the thread's sources.
class AskVelmoraSourcesButton : public VmButton {
public:
    AskVelmoraSourcesButton(std::function<void()> action, QWidget* parent = nullptr);
    void setCount(int count);
    QLabel* countLabel() const { return count_; }
    QColor tint() const;

private:
    void restyle();
    ImageView* clip_ = nullptr;
    QLabel* count_ = nullptr;
};

class AskVelmoraChatBar : public QWidget {
public:
    explicit AskVelmoraChatBar(AskVelmoraViewModel& askVelmoraViewModel, QWidget* parent = nullptr);
    ~AskVelmoraChatBar() override;

    // What the send button sends when nothing newer was typed.
    const VmTextFieldQuery& query() const { return query_; }
    // A question sent while the open thread's details were still on their
    // way: asked once they come. The field keeps its text meanwhile.
    std::optional<VmTextFieldQuery> heldQuery() const { return held_ ? std::optional<VmTextFieldQuery>(held_->query) : std::nullopt; }
    // Says why a held question waits.
    QLabel* heldNote() const { return heldNote_; }
    int sourcesNumber() const { return sourcesNumber_; }
    bool shouldDisplayPopover() const { return shouldDisplayPopover_; }
    bool displaySourceSelectionModal() const { return displaySourceSelectionModal_; }

    VmReferenceTextField* field() const { return field_; }
    QWidget* bar() const { return bar_; }
    AskVelmoraChatBarWarningView* warning() const { return warning_; }
    AskVelmoraClearThreadButton* clearButton() const { return clear_; }
    AskVelmoraSourcesButton* sourcesButton() const { return sources_; }
    VmButton* sendButton() const { return send_; }
    VmButton* stopButton() const { return stop_; }
    // The popover of the sources while it is shown.
    QWidget* popover() const { return popover_; }
    SheetPresenter* sourcesSheet() const { return sheet_; }

    // Told after the sources sheet opened or closed.
    std::function<void(bool)> onSourceSelectionModalChanged;

    void setShouldDisplayPopover(bool shown);
    void setDisplaySourceSelectionModal(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void threadChanged(const AskVelmoraThreadPtr& thread);
    void render();
    bool submit(const VmTextFieldQuery& query);
    void sendPressed();
    // Asks now, or holds the question while the chosen thread loads.
    bool askOrHold(const VmTextFieldQuery& query, bool emptiesField);
    void releaseHeld();
    void dropHeld();
    void sourcesPressed();
    void refreshSourcesNumber();

    struct Held {
        VmTextFieldQuery query;
        std::string threadId;
        bool emptiesField = false;
    };
    AskVelmoraViewModel& model_;
    VmTextFieldQuery query_;
    std::optional<Held> held_;
    int sourcesNumber_ = 0;
    bool shouldDisplayPopover_ = false;
    bool displaySourceSelectionModal_ = false;
    bool barHovered_ = false;

    AskVelmoraClearThreadButton* clear_ = nullptr;
    QLabel* heldNote_ = nullptr;
    QWidget* bar_ = nullptr;
    AskVelmoraChatBarWarningView* warning_ = nullptr;
    VmReferenceTextField* field_ = nullptr;
    AskVelmoraSourcesButton* sources_ = nullptr;
    VmButton* send_ = nullptr;
    VmButton* stop_ = nullptr;
    QWidget* popover_ = nullptr;
    // False once destruction began: a popover deleted with the bar's children
    // must not write into the half-destroyed bar.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    SheetPresenter* sheet_ = nullptr;
    std::vector<Cancellable> threadSubs_;
    std::vector<Cancellable> subs_; // last: cancelled first
};

} // namespace velmora::app
