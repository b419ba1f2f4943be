#pragma once
// One calendar of a connected account on the calendar settings page: a
// checkbox with its title that turns the calendar's syncing on or off at the
// backend. Only a change is sent; the request runs to its end even when the
// row goes, and a failed one puts the mark back.
#include <memory>
#include <vector>

#include "Velmora/ui/controls/VmSelectableView.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

struct CredentialCalendar;

class SyncedCalendarToggleViewModel : public std::enable_shared_from_this<SyncedCalendarToggleViewModel> {
public:
    static std::shared_ptr<SyncedCalendarToggleViewModel> make(std::shared_ptr<CredentialCalendar> calendar);

    // The checkbox's state; starts as the calendar's `enabled`. Main thread.
    CurrentValueSubject<bool> toggle{false};
    const std::shared_ptr<CredentialCalendar> calendar;

private:
    explicit SyncedCalendarToggleViewModel(std::shared_ptr<CredentialCalendar> calendar);
    void toggled(bool value);
    void failed(bool value);

    bool reverting_ = false;
    std::vector<Cancellable> cancellables_;
};

class SyncedCalendarToggle : public VmLabeledCheckbox {
public:
    explicit SyncedCalendarToggle(std::shared_ptr<CredentialCalendar> calendar, QWidget* parent = nullptr);
    const std::shared_ptr<SyncedCalendarToggleViewModel>& viewModel() const { return viewModel_; }

private:
    SyncedCalendarToggle(std::shared_ptr<SyncedCalendarToggleViewModel> model, QWidget* parent);

    std::shared_ptr<SyncedCalendarToggleViewModel> viewModel_;
    Cancellable subscription_;
};

} // namespace velmora::app
