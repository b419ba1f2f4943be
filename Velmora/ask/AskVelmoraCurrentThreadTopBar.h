#pragma once
// The head of the open Ask thread: its title (editable on the user's own
// threads, stored by the partial after its debounce), a line with the time
// of the last change and, on a shared thread, its owner, and on the user's
// own threads "Share Thread".
#include <QWidget>

#include "Velmora/ask/AskVelmoraThread.h"
#include "Velmora/ask/VmThreads.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "VelmoraKit/core/Cancellable.h"

class QLabel;

namespace velmora::app {

class VmPillButton;

class AskVelmoraCurrentThreadTopBar : public QWidget {
public:
    static constexpr int topPaddingWithList = 40;
    static constexpr int bottomPadding = 26;

    AskVelmoraCurrentThreadTopBar(AskVelmoraThreadPtr thread, AskVelmoraThreadPartialPtr partial, bool threadsVisible,
                                  Binding<bool> displaySourceSelectionModal, Binding<bool> displayShareModal, QWidget* parent = nullptr);

    // The list beside the thread was shown or hidden.
    void setThreadsVisible(bool threadsVisible);

    VmTextField* titleField() const { return title_; }
    QLabel* ageLabel() const { return age_; }
    // The "|" and "Owned by <name>" of a shared thread; null on an own thread.
    QLabel* ownerLabel() const { return owner_; }
    // Null on a shared thread.
    VmPillButton* shareButton() const { return share_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshAge();

    AskVelmoraThreadPtr thread_;
    AskVelmoraThreadPartialPtr partial_;
    Binding<bool> displayShareModal_;
    VmTextField* title_ = nullptr;
    QLabel* age_ = nullptr;
    QLabel* owner_ = nullptr;
    VmPillButton* share_ = nullptr;
    std::vector<Cancellable> subs_; // last: cancelled first
};

} // namespace velmora::app
