#pragma once
// Inviting people to an Ask thread and listing who is invited.
//
// The invite bar is a rounded field in which typed addresses become pills (a
// space or a comma ends one, Return too; a blank makes none); Delete at the
// start of the field marks the last pill and then removes it. The pills wrap
// onto more lines as they grow, each line starting after the person icon.
// "Invite" (or Return in an empty field) hands the pills and the typed address
// to the sharing model and shows a confirmation for three seconds through two
// values the sheet owns.
//
// The invite list shows one row per invitation (initial, address, "Remove"),
// as a list view over a model of the invitations with a delegate.
//
//   auto* bar = new ShareThreadInviteBar(model, expandHeight, confirmation, this);
//   auto* list = new ShareThreadInviteList(invites, style::color("dark-headings"), [&](auto email) { model->removeInvite(email); }, this);
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include "Velmora/ask/AskVelmoraThread.h"
#include "Velmora/ui/controls/VmTextField.h"


namespace velmora::app {

class FlowLayout;
class ShareThreadViewModel;
class VmButton;

class ShareThreadInviteBar : public QWidget {
public:
    ShareThreadInviteBar(std::shared_ptr<ShareThreadViewModel> viewModel, Binding<bool> expandHeight,
                         Binding<std::optional<QString>> inviteConfirmationLabel, QWidget* parent = nullptr);

    // Every pill and the typed text are valid addresses (or empty), and there is something to send.
    bool isInviteEnabled() const;
    void invite();

    const std::vector<QString>& emails() const { return emails_; }
    const QString& inputText() const { return inputText_; }
    std::optional<int> markedEmailIndex() const { return markedEmailIndex_; }
    QLineEdit* field() const;
    QWidget* inviteButton() const;
    // The pill at `index`, in order.
    QWidget* pill(int index) const;
    // The lines the pills and the field take, the first pill's index on each.
    std::vector<int> pillLines() const;

    static QString confirmation(std::size_t count);

private:
    class EmailPill;

    void commitInput();
    void clearField();
    void handleInputChange(const QString& text);
    void handleSubmit();
    void handleDeleteKey();
    void deleteEmail(const QString& email);
    void renderPills();
    void renderInvite();

    std::shared_ptr<ShareThreadViewModel> viewModel_;
    Binding<bool> expandHeight_;
    Binding<std::optional<QString>> inviteConfirmationLabel_;
    std::vector<QString> emails_;
    QString inputText_;
    std::optional<int> markedEmailIndex_;
    bool clearing_ = false;
    QWidget* row_ = nullptr;
    FlowLayout* pills_ = nullptr;
    VmTextField* textField_ = nullptr;
    VmButton* inviteButton_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The invitations as a list model: the address under Qt::DisplayRole.
class InviteListModel : public QAbstractListModel {
public:
    explicit InviteListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    void setInvites(std::vector<AskVelmoraThread::Invite> invites);
    const std::vector<AskVelmoraThread::Invite>& invites() const { return invites_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<AskVelmoraThread::Invite> invites_;
};

// Paints a row and runs the removal when its "Remove" link is clicked.
class InviteRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int rowHeight = 36;
    InviteRowDelegate(QColor textColor, std::function<void(const std::string&)> removeInvite, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    // Where the "Remove" link of a row lies.
    static QRect removeRect(const QRect& row);

private:
    QColor textColor_;
    std::function<void(const std::string&)> removeInvite_;
};

class ShareThreadInviteList : public QListView {
public:
    // The most rows shown at once; more scroll.
    static constexpr int maxShownRows = 6;
    ShareThreadInviteList(QColor textColor, std::function<void(const std::string&)> removeInvite, QWidget* parent = nullptr);
    void setInvites(std::vector<AskVelmoraThread::Invite> invites);
    InviteListModel& inviteModel() { return model_; }
    QSize sizeHint() const override;

private:
    InviteListModel model_;
    InviteRowDelegate delegate_;
};

} // namespace velmora::app
