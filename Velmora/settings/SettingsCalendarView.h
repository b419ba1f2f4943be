#pragma once
// The calendars page: the connected Google Calendar accounts with their
// calendars' switches, adding an account and disconnecting one after a
// confirmation.
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "Velmora/settings/SettingsParts.h"
#include "Velmora/signin/CredentialsViewModel.h"
#include "VelmoraKit/core/Cancellable.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace velmora::app {

class SheetPresenter;
class VmButton;

class SettingsCalendarView : public QWidget {
public:
    class CalendarRow;

    explicit SettingsCalendarView(std::shared_ptr<CredentialsViewModel> credentialsManager = CredentialsViewModel::shared(),
                                  QWidget* parent = nullptr);
    ~SettingsCalendarView() override;

    // "idle", "loading", "error" or "card": what stands under the subtitle.
    QString shownState() const;
    QLabel* errorText() const { return error_; }
    VmButton* addButton() const { return add_; }
    QLabel* noneText() const { return none_; }
    std::vector<CalendarRow*> rows() const { return rows_; }
    const std::optional<Credential>& credentialToDelete() const { return credentialToDelete_; }
    SheetPresenter* deleteSheet() const { return deleteSheet_; }
    SheetPresenter* notGrantedSheet() const { return notGrantedSheet_; }

    void requestDelete(const Credential& credential);
    void confirmDelete();
    void cancelDelete();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void renderCard();
    void add();

    std::shared_ptr<CredentialsViewModel> credentialsManager_;
    std::optional<Credential> credentialToDelete_;
    QStackedWidget* states_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* card_ = nullptr;
    QVBoxLayout* rowsColumn_ = nullptr;
    VmButton* add_ = nullptr;
    QLabel* none_ = nullptr;
    std::vector<CalendarRow*> rows_;
    SheetPresenter* deleteSheet_ = nullptr;
    SheetPresenter* notGrantedSheet_ = nullptr;
    std::vector<Cancellable> subscriptions_;
};

// One connected account: its header (address, "Connected", the trash while
// hovered) and its calendars' switches.
class SettingsCalendarView::CalendarRow : public QWidget {
public:
    CalendarRow(const Credential& credential, const CredentialsViewModel::Calendars& calendars, SettingsCalendarView& page,
                QWidget* parent);
    const Credential& credential() const { return credential_; }
    settings::HoverCell* header() const { return header_; }
    QLabel* status() const { return status_; }
    QWidget* trashButton() const { return trash_; }
    std::vector<QWidget*> toggles() const { return toggles_; }

private:
    Credential credential_;
    settings::HoverCell* header_ = nullptr;
    QLabel* status_ = nullptr;
    QWidget* trash_ = nullptr;
    std::vector<QWidget*> toggles_;
};

} // namespace velmora::app
