#pragma once
// The connected Google Calendar accounts, kept in the backend, with the
// calendars of each: listed, added through the Google authorization, and
// removed. Everything it publishes changes on the main queue.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "Velmora/signin/GCalSync.h"
#include "VelmoraKit/accounts/GenericLoadingState.h"
#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

// One connected account, as the backend lists it.
struct Credential {
    std::string id;
    std::string email;
    std::string version;
    std::string provider;
    std::optional<std::string> name;

    // None (logged) when a required text is missing; a "name" that is not text is left out.
    static std::optional<Credential> init(const JSON& json);
    bool operator==(const Credential&) const = default;
};

// One calendar of an account; only `enabled` changes after decoding.
struct CredentialCalendar {
    const std::string id;
    const std::string calendarId;
    const std::string title;
    bool enabled = false;

    // Keys in the backend's snake_case ("calendar_id") or as named here.
    static std::expected<std::shared_ptr<CredentialCalendar>, JSONError> fromJSON(const JSON& json);
    JSON toJSON() const;
};

} // namespace velmora::app

template <> struct std::hash<velmora::app::Credential> {
    std::size_t operator()(const velmora::app::Credential& c) const noexcept;
};

namespace velmora::app {

class CredentialsViewModel : public std::enable_shared_from_this<CredentialsViewModel> {
public:
    enum class Provider { google_calendar };
    static std::string rawValue(Provider provider); // "gcal"

    using Error = std::variant<cloud::CloudError, GCalSyncError>;
    using LoadingState = GenericLoadingState<void, Error>;
    using Calendars = std::vector<std::shared_ptr<CredentialCalendar>>;
    using CalendarMap = std::unordered_map<Credential, Calendars>;

    // Shared by the settings page and the recording widgets; made on first use.
    static const std::shared_ptr<CredentialsViewModel>& shared();
    // `gcal` gives the authorization to run (GCalSync::shared() in the program).
    static std::shared_ptr<CredentialsViewModel> make(std::function<std::shared_ptr<GCalSync>()> gcal);

    CurrentValueSubject<LoadingState> state{LoadingState::idle()};
    CurrentValueSubject<bool> showDidNotGrantModal{false};
    CurrentValueSubject<std::vector<Credential>> credentials{std::vector<Credential>{}};
    CurrentValueSubject<CalendarMap> credentialCalendars{CalendarMap{}};

    // Main thread. Reloads the accounts, then their calendars (0.7 s later after an account was added).
    void getCredentials(Provider provider, bool newAccountAdded);
    // Main thread. Runs the Google authorization and reloads the list after a success.
    void addCredential();
    // Main thread. Removes the account in the backend, then from the list, and reloads;
    // `completion` hears on the main queue whether the backend removed it.
    void deleteCredential(const std::string& id, std::function<void(bool succeeded)> completion = {});
    // Main queue. Reloads the calendars of every listed account; an error in any
    // of them leaves the whole reload in error.
    void fetchCalendars();

    // Seconds between publishing a new account's list and fetching its calendars.
    void setNewAccountDelayForTesting(double seconds) { newAccountDelay_ = seconds; }

private:
    explicit CredentialsViewModel(std::function<std::shared_ptr<GCalSync>()> gcal);
    // Keeps a request's subscription until its answer has been handled on the main queue.
    int keep(Cancellable request);
    void release(int token);
    void authorizationEnded(const GCalSync::Outcome& outcome);

    std::function<std::shared_ptr<GCalSync>()> gcal_;
    DispatchQueue credentialQueue_{"CredentialQueue"};
    std::map<int, Cancellable> cancellables_; // main thread only
    int nextToken_ = 0;
    double newAccountDelay_ = 0.7;
};

} // namespace velmora::app
