#include "Velmora/settings/SyncedCalendarToggle.h"

#include "Velmora/signin/CredentialsViewModel.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

namespace {

using telemetry::Command;
using telemetry::MDKeys;
using telemetry::MDValues;

constexpr int kVerticalPadding = 4;

} // namespace

std::shared_ptr<SyncedCalendarToggleViewModel> SyncedCalendarToggleViewModel::make(std::shared_ptr<CredentialCalendar> calendar) {
    auto model = std::shared_ptr<SyncedCalendarToggleViewModel>(new SyncedCalendarToggleViewModel(std::move(calendar)));
    std::weak_ptr<SyncedCalendarToggleViewModel> weak = model;
    model->toggle
        .sink([weak](bool value) {
            if (auto self = weak.lock()) self->toggled(value);
        })
        .store(model->cancellables_);
    return model;
}

SyncedCalendarToggleViewModel::SyncedCalendarToggleViewModel(std::shared_ptr<CredentialCalendar> calendar)
    : calendar(std::move(calendar)) {
    toggle.send(this->calendar->enabled);
}

void SyncedCalendarToggleViewModel::toggled(bool value) {
    // Showing the row, or putting back a failed change, sends nothing.
    if (reverting_ || value == calendar->enabled) return;
    Telemetry::recordV2(Command::settings_calendar_checkmark_modified, {{MDKeys::value, value ? MDValues::check : MDValues::uncheck}});
    calendar->enabled = value;
    std::weak_ptr<SyncedCalendarToggleViewModel> weak = weak_from_this();
    const auto calendar = this->calendar;
    const std::string id = calendar->id;
    // Runs to its end even when the row has gone: the backend must hear of the change.
    Cloud::patchCalendar(id, JSON::makeDictionary({{"enabled", JSON(value)}}))
        .callAsyncUncancellable([weak, calendar, id, value](const Cloud::Result& result) {
            if (result) return;
            Log::error("failPatchCalendar", [&] { return "failed to update calendar " + id + ": " + result.error().description(); });
            DispatchQueue::main().async([weak, calendar, value] {
                // Only the latest change is put back; a later one stands.
                if (calendar->enabled != value) return;
                calendar->enabled = !value;
                if (auto self = weak.lock()) self->failed(value);
            });
        });
}

void SyncedCalendarToggleViewModel::failed(bool value) {
    reverting_ = true;
    toggle.send(!value);
    reverting_ = false;
}

SyncedCalendarToggle::SyncedCalendarToggle(std::shared_ptr<CredentialCalendar> calendar, QWidget* parent)
    : SyncedCalendarToggle(SyncedCalendarToggleViewModel::make(calendar), parent) {}

// The checkbox reads and writes the model, which exists before the checkbox.
SyncedCalendarToggle::SyncedCalendarToggle(std::shared_ptr<SyncedCalendarToggleViewModel> model, QWidget* parent)
    : VmLabeledCheckbox({[model] { return model->toggle.value(); }, [model](bool value) { model->toggle.send(value); }},
                        QString::fromStdString(model->calendar->title), parent),
      viewModel_(std::move(model)) {
    setObjectName("syncedCalendarToggle");
    setContentsMargins(0, kVerticalPadding, 0, kVerticalPadding);
    setCursor(Qt::PointingHandCursor);
    if (auto* label = labelView()) style::setTextColor(*label, "dark-headings");
    refresh();
    // A reverted change shows at once.
    subscription_ = viewModel_->toggle.sink(DispatchQueue::main(), [this](bool) { refresh(); });
}

} // namespace velmora::app
