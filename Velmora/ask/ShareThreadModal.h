#pragma once
// The share sheet of an Ask thread: a heading with the thread's title and a
// close button, the invite bar with a note on what invited people see, and
// below a divider the people invited (or a placeholder, or the error panel).
// A new sharing model is made with each sheet, from the thread's invitations.
//
//   auto* sheet = new ShareThreadModal(flag, thread, partial);
#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

#include "Velmora/ask/AskPageShared.h"
#include "Velmora/ask/AskVelmoraThread.h"
#include "Velmora/ask/VmThreads.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "VelmoraKit/core/Cancellable.h"

class QLabel;
class QStackedWidget;

namespace velmora::app {

class ShareThreadInviteBar;
class ShareThreadInviteList;
class ShareThreadViewModel;

// "Share “Title”", or "Share thread" for an untitled one, and the close button.
class ShareThreadHeaderRow : public QWidget {
public:
    ShareThreadHeaderRow(const QString& title, const QColor& textColor, Binding<bool> displayShareModal, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    static QString heading(const QString& title);
    QLabel* titleLabel() const { return title_; }

private:
    QLabel* title_ = nullptr;
};

// Five grey rows while the list loads.
class ShareThreadLoadingView : public QWidget {
public:
    explicit ShareThreadLoadingView(QWidget* parent = nullptr);
};

class ShareThreadModal : public ask::RoundedPanel {
public:
    static constexpr int sheetWidth = 640;

    ShareThreadModal(Binding<bool> displayShareModal, AskVelmoraThreadPtr thread, AskVelmoraThreadPartialPtr partial, QWidget* parent = nullptr);
    ~ShareThreadModal() override;

    const std::shared_ptr<ShareThreadViewModel>& viewModel() const { return viewModel_; }
    ShareThreadInviteBar* inviteBar() const { return bar_; }
    ShareThreadInviteList* inviteList() const { return list_; }
    ShareThreadHeaderRow* header() const { return header_; }
    QWidget* confirmationLabel() const { return confirmation_; }
    // "list", "loading", "error" or "nothing".
    QString shownArea() const;

protected:
    // A change inside (the pills taking another line) fits the sheet's height again.
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void render();
    int neededHeight() const;
    void fitHeight();

    std::shared_ptr<ShareThreadViewModel> viewModel_;
    AskVelmoraThreadPtr thread_;
    bool expandHeight_ = false;
    bool shownOnce_ = false;
    std::optional<QString> inviteConfirmationLabel_;
    ShareThreadHeaderRow* header_ = nullptr;
    ShareThreadInviteBar* bar_ = nullptr;
    QStackedWidget* area_ = nullptr;
    QWidget* listPage_ = nullptr;
    QWidget* confirmation_ = nullptr;
    ShareThreadInviteList* list_ = nullptr;
    QWidget* errorPage_ = nullptr;
    std::vector<Cancellable> subs_; // last: cancelled first
};

} // namespace velmora::app
