#include "Velmora/signin/CredentialsViewModel.h"

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/JSONCoding.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/VelmoraKit.h"

namespace velmora::app {
namespace credentials_view_model {
namespace {

constexpr FileId logFile{"Velmora/CredentialsViewModel"};

std::optional<std::string> text(const JSON& json, const char* key) {
    const JSON member = json[key];
    return member.type() == JSON::Type::string ? member.string() : std::nullopt;
}

std::string jsonText(const JSON& json) { return json.rawString().value_or("unknown"); }

// The whole list, or nothing when any element does not decode.
std::optional<CredentialsViewModel::Calendars> decodeCalendars(const JSON& json) {
    const auto items = json.array();
    if (!items) return std::nullopt;
    CredentialsViewModel::Calendars out;
    for (const JSON& item : *items) {
        auto calendar = CredentialCalendar::fromJSON(item);
        if (!calendar) return std::nullopt;
        out.push_back(std::move(*calendar));
    }
    return out;
}

} // namespace
} // namespace credentials_view_model

// ---- records ----------------------------------------------------------------------------

std::optional<Credential> Credential::init(const JSON& json) {
    auto id = credentials_view_model::text(json, "id");
    auto email = credentials_view_model::text(json, "email");
    auto version = credentials_view_model::text(json, "version");
    auto provider = credentials_view_model::text(json, "provider");
    if (!id || !email || !version || !provider) {
        Log::error("failCreateCredential",
                   [&] { return "failed to create credential from json, missing field: " + credentials_view_model::jsonText(json); }, credentials_view_model::logFile);
        return std::nullopt;
    }
    return Credential{std::move(*id), std::move(*email), std::move(*version), std::move(*provider), credentials_view_model::text(json, "name")};
}

std::expected<std::shared_ptr<CredentialCalendar>, JSONError> CredentialCalendar::fromJSON(const JSON& json) {
    JSONReader r(json);
    // snake_case keys become these names; a key already named so matches as well.
    const bool snake = json["calendar_id"].exists();
    auto id = r.field<std::string>("id");
    auto calendarId = r.field<std::string>(snake ? "calendar_id" : "calendarId");
    auto title = r.field<std::string>("title");
    auto enabled = r.field<bool>("enabled");
    if (!r.ok()) return std::unexpected(*r.error());
    return std::make_shared<CredentialCalendar>(CredentialCalendar{id, calendarId, title, enabled});
}

JSON CredentialCalendar::toJSON() const {
    return JSON::makeDictionary(
        {{"id", JSON(id)}, {"calendarId", JSON(calendarId)}, {"title", JSON(title)}, {"enabled", JSON(enabled)}});
}

} // namespace velmora::app

std::size_t std::hash<velmora::app::Credential>::operator()(const velmora::app::Credential& c) const noexcept {
    std::size_t h = 0;
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (const auto* field : {&c.id, &c.email, &c.version, &c.provider}) mix(std::hash<std::string>{}(*field));
    mix(c.name ? std::hash<std::string>{}(*c.name) : 0x51ed27);
    return h;
}

namespace velmora::app {

// ---- the model ---------------------------------------------------------------------------------

std::string CredentialsViewModel::rawValue(Provider) { return "gcal"; }

const std::shared_ptr<CredentialsViewModel>& CredentialsViewModel::shared() {
    static const std::shared_ptr<CredentialsViewModel> instance = make([] { return GCalSync::shared(); });
    return instance;
}

std::shared_ptr<CredentialsViewModel> CredentialsViewModel::make(std::function<std::shared_ptr<GCalSync>()> gcal) {
    return std::shared_ptr<CredentialsViewModel>(new CredentialsViewModel(std::move(gcal)));
}

CredentialsViewModel::CredentialsViewModel(std::function<std::shared_ptr<GCalSync>()> gcal) : gcal_(std::move(gcal)) {}

int CredentialsViewModel::keep(Cancellable request) {
    const int token = nextToken_++;
    cancellables_.emplace(token, std::move(request));
    return token;
}

void CredentialsViewModel::release(int token) { cancellables_.erase(token); }

void CredentialsViewModel::getCredentials(Provider provider, bool newAccountAdded) {
    VelmoraKit::Util::assertMainThread(__FILE__, "getCredentials(for:newAccountAdded:)", __LINE__);
    state.send(LoadingState::loading());
    std::weak_ptr<CredentialsViewModel> weak = weak_from_this();
    auto token = std::make_shared<int>(-1);
    *token = keep(Cloud::getCredentials(rawValue(provider)).callAsync([weak, token, newAccountAdded](Cloud::Request::Result r) {
        if (!r) {
            Log::error("failFetchCredentials", [&] { return "failed to fetch credentials: " + r.error().description(); },
                       credentials_view_model::logFile);
        }
        DispatchQueue::main().async([weak, token, newAccountAdded, r] {
            auto self = weak.lock();
            if (!self) return;
            self->release(*token);
            if (!r) {
                self->state.send(LoadingState::error(Error(r.error())));
                return;
            }
            std::vector<Credential> list;
            for (const JSON& item : (*r)["credentials"].arrayValue()) {
                if (auto credential = Credential::init(item)) list.push_back(std::move(*credential));
            }
            self->credentials.send(std::move(list));
            if (!newAccountAdded) return self->fetchCalendars();
            DispatchQueue::main().asyncAfter(self->newAccountDelay_, [weak] {
                if (auto again = weak.lock()) again->fetchCalendars();
            });
        });
    }));
}

void CredentialsViewModel::fetchCalendars() {
    const std::vector<Credential> list = credentials.value();
    if (list.empty()) {
        state.send(LoadingState::success());
        return;
    }
    struct Batch {
        std::size_t pending;
        std::optional<LoadingState> failure; // the first failure of the batch
    };
    auto batch = std::make_shared<Batch>(Batch{list.size(), std::nullopt});
    std::weak_ptr<CredentialsViewModel> weak = weak_from_this();
    for (const Credential& credential : list) {
        auto token = std::make_shared<int>(-1);
        *token = keep(Cloud::getCalendars(credential.id).callAsync([weak, token, batch, credential](Cloud::Request::Result r) {
            std::optional<LoadingState> failure;
            std::optional<Calendars> calendars;
            if (!r) {
                Log::error("failedFetchCalendars", [&] {
                    return "failed to fetch calendars for credential " + credential.id + ": " + r.error().description();
                }, credentials_view_model::logFile);
                failure = LoadingState::error(Error(r.error()));
            } else if (const auto bytes = (*r)["calendars"].rawData(); !bytes) {
                Log::error("noRawDataFetchCalendars", [&] { return "Failed to get raw data from JSON: " + credentials_view_model::jsonText(*r); },
                           credentials_view_model::logFile);
                failure = LoadingState::error();
            } else if (auto decoded = credentials_view_model::decodeCalendars(JSON::parse(*bytes))) {
                calendars = std::move(*decoded);
            } else {
                Log::error("failedDecodeFetchCalendars",
                           [&] { return "Failed to decode [CredentialCalendar] from JSON: " + credentials_view_model::jsonText(*r); }, credentials_view_model::logFile);
                failure = LoadingState::error();
            }
            DispatchQueue::main().async([weak, token, batch, credential, failure, calendars] {
                auto self = weak.lock();
                if (!self) return;
                self->release(*token);
                if (failure) {
                    self->state.send(*failure);
                    if (!batch->failure) batch->failure = failure;
                } else {
                    CalendarMap map = self->credentialCalendars.value();
                    map[credential] = *calendars;
                    self->credentialCalendars.send(std::move(map));
                }
                if (--batch->pending > 0) return;
                // A failed account keeps its earlier calendars, and the reload reports the failure.
                self->state.send(batch->failure ? *batch->failure : LoadingState::success());
            });
        }));
    }
}

void CredentialsViewModel::addCredential() {
    VelmoraKit::Util::assertMainThread(__FILE__, "addCredential()", __LINE__);
    std::weak_ptr<CredentialsViewModel> weak = weak_from_this();
    credentialQueue_.async([weak] {
        auto self = weak.lock();
        if (!self) return;
        auto gcal = self->gcal_ ? self->gcal_() : nullptr;
        if (!gcal) return; // incomplete configuration: nothing to do, nothing shown
        gcal->authorize([weak](GCalSync::Outcome outcome) {
            DispatchQueue::main().async([weak, outcome] {
                if (auto self = weak.lock()) self->authorizationEnded(outcome);
            });
        });
    });
}

void CredentialsViewModel::authorizationEnded(const GCalSync::Outcome& outcome) {
    if (outcome) return getCredentials(Provider::google_calendar, true);
    switch (outcome.error()) {
    case GCalSyncError::didNotGrant:
        showDidNotGrantModal.send(true);
        state.send(LoadingState::success());
        return;
    case GCalSyncError::unknown: state.send(LoadingState::error(Error(GCalSyncError::unknown))); return;
    case GCalSyncError::cancelled: return; // the user backed out: nothing changed
    }
}

void CredentialsViewModel::deleteCredential(const std::string& id, std::function<void(bool)> completion) {
    VelmoraKit::Util::assertMainThread(__FILE__, "deleteCredential(_:)", __LINE__);
    std::weak_ptr<CredentialsViewModel> weak = weak_from_this();
    auto token = std::make_shared<int>(-1);
    *token = keep(Cloud::deleteCredential(id).callAsync([weak, token, id, completion = std::move(completion)](Cloud::Request::Result r) {
        if (!r) {
            Log::error("failDeleteCredential", [&] { return "failed to delete credentials: " + r.error().description(); },
                       credentials_view_model::logFile);
        }
        DispatchQueue::main().async([weak, token, id, completion, ok = r.has_value()] {
            if (completion) completion(ok);
            auto self = weak.lock();
            if (!self) return;
            self->release(*token);
            if (!ok) return;
            std::vector<Credential> list = self->credentials.value();
            std::erase_if(list, [&](const Credential& c) { return c.id == id; });
            self->credentials.send(std::move(list));
            self->getCredentials(Provider::google_calendar, false);
        });
    }));
}

} // namespace velmora::app
