#pragma once
// The process-wide client of the backend: the stacks of config.yaml and the
// one in use, whether the backend answers (`serviceAvailable`), the probe of
// "/ping" while it does not, the hello on sign-in, and one static builder per
// backend operation.
//
//   Cloud::shared().configure(std::nullopt);           // the default stack
//   Cloud::getThreads().callAsync([](auto r) { ... });
//   if (Cloud::isServiceAvailable()) ...
#include <atomic>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QUrl>

#include "VelmoraKit/cloud/BaseRequest.h"
#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/cloud/Endpoints.h"
#include "VelmoraKit/cloud/Request.h"
#include "VelmoraKit/cloud/UploadRequest.h"
#include "VelmoraKit/core/Atomic.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/Subject.h"
#include "VelmoraKit/core/VelmoraError.h"

namespace velmora {

// What the backend client needs of the signed-in user. The accounts code
// installs its own with Cloud::setAuth; until then nobody is signed in.
class CloudAuth {
public:
    // The access token, none when signed out, or the provider's failure text.
    using Token = std::expected<std::optional<std::string>, std::string>;
    virtual ~CloudAuth() = default;
    virtual bool isSignedIn() const = 0;
    // Calls `done` once, on any thread, possibly before returning.
    virtual void accessToken(std::function<void(Token)> done) = 0;
    // Starts signing out (after a 401); does not wait.
    virtual void signOut() = 0;
    // Calls `changed` with the current state at once and then with every change.
    virtual Cancellable observeSignedIn(std::function<void(bool signedIn)> changed) = 0;
};

class Cloud {
public:
    using Endpoints = cloud::Endpoints;
    using StreamType = cloud::StreamType;
    using Priority = cloud::Priority;
    using CloudError = cloud::CloudError;
    using Service = cloud::Service;
    using Method = cloud::Method;
    using QueryItems = cloud::QueryItems;
    using BaseRequest = cloud::BaseRequest;
    using Request = cloud::Request;
    using UploadRequest = cloud::UploadRequest;
    using DownloadRequest = cloud::DownloadRequest;
    using Result = std::expected<JSON, CloudError>;

    struct Auth0Config {
        std::string clientId;
        std::string domain;
        std::string API;
        std::string successUrl;
        bool operator==(const Auth0Config&) const = default;
    };
    struct QuarnelStackConfig {
        std::string api;
        std::string approot;
        Auth0Config auth0;
        bool operator==(const QuarnelStackConfig&) const = default;
    };

    static Cloud& shared();

    std::optional<std::string> activeStack() const;
    std::map<std::string, QuarnelStackConfig> apis() const;
    std::optional<std::string> api() const;
    // The root of the application directories: the active stack's approot
    // (its own name when it sets none). Before a stack is selected, the stack
    // that `stacks.default` names ("local" when it names none). Never fails.
    std::optional<std::string> approot() const;
    std::optional<Auth0Config> auth0() const;
    double serverRetryInterval() const { return serverRetryInterval_; }

    // Whether the backend is believed reachable: false at creation. Read the
    // current value under the holder's lock:
    //   Cloud::shared().serviceAvailable.mutate([](auto& s) { return s->value(); })
    Atomic<std::shared_ptr<CurrentValueSubject<bool>>> serviceAvailable{std::make_shared<CurrentValueSubject<bool>>(false)};
    // Marked available at least once since launch; never returns to false.
    Atomic<std::shared_ptr<CurrentValueSubject<bool>>> serviceInitialized{std::make_shared<CurrentValueSubject<bool>>(false)};
    // The flag's current value without creating the client (the log and
    // telemetry ask while anything may still be under construction).
    static bool isServiceAvailable() { return availableFlag_.load(std::memory_order_acquire); }

    // Loads the stacks and selects `stack`, or `stacks.default`, or "local".
    // Always marks the service unavailable first.
    bool configure(std::optional<std::string> stack);
    // Follows the availability flag and probes "/ping" while it is false.
    // However often it runs, one probe chain is alive at a time.
    void start();
    void markServiceGone();

    using RegisterError = std::variant<VelmoraError, CloudError>;
    std::expected<void, RegisterError> registerUser(std::optional<std::string> identity, const std::string& firstName,
                                                    std::optional<std::string> lastName, const std::string& device,
                                                    std::optional<std::string> idToken);
    Result sayHello();
    static Result uploadTelemetryEvents(const std::vector<JSON>& events);

    // Whether the installed seam reports a signed-in user (false until one does).
    CurrentValueSubject<bool> signedIn{false};

    // The signed-in user's seam; replaces the previous one and follows its state.
    void setAuth(std::shared_ptr<CloudAuth> auth);
    std::shared_ptr<CloudAuth> auth() const;

    // The response classifier: absent means no HTTP response at all (the
    // service is then marked gone); a 401 starts signing out.
    static std::optional<int> statusCode(std::optional<int> status);
    // Classifies a finished upload or download.
    static std::expected<QByteArray, CloudError> taskResult(const cloud::TransferResult& result);

    // ---- the backend's operations; nothing is sent until the request is run ----
    static Request user();
    static Request getFeatureAccess();
    static Request patchUser(std::string_view id, const JSON& attrs);
    static Request deleteUser(std::string_view id);
    static Request uploadBlocklist(const std::vector<std::string>& blocklist);
    static Request downloadBlocklist();
    static Request startCalendarSync(const JSON& credential);
    static Request findSnapshot(std::string_view id);
    static Request uploadSnapshot(const JSON& snapshot);
    static Request uploadSnapshots(const std::vector<JSON>& snapshots);
    static Request uploadEvent(const std::vector<JSON>& events);
    static Request uploadMoment(const JSON& moment);
    static Request deleteEvents(const std::string& since);
    static Request deleteMoments(const std::string& since);
    static Request deleteItems(const std::string& since);
    // Uploads run at once and block their caller.
    static Result uploadBLOB(const std::string& fileName, const QUrl& file);
    static DownloadRequest downloadBLOB(std::string_view id);
    static Result uploadTranscription(const std::string& fileName, const QUrl& file, const std::string& start,
                                      const std::string& end, const std::string& platform, std::int64_t duration,
                                      bool manual, const std::vector<JSON>& attendees,
                                      std::optional<std::string> name, std::optional<std::string> calendarEventId,
                                      std::optional<std::string> notesId = std::nullopt);
    static Request deleteTranscript(std::string_view id);
    static Request patchTranscript(std::string_view id, const JSON& attrs);
    static Request getMeeting(std::string_view id);
    static Request getPastTranscripts(std::int64_t limit, const std::string& sort, const std::string& direction,
                                      std::int64_t offset);
    static Request getCredentials(std::string_view provider);
    static Request deleteCredential(std::string_view id);
    static Request getCalendars(std::string_view oauthCredentialId);
    static Request patchCalendar(std::string_view id, const JSON& attrs);
    static Request getCalendarEvent(std::string_view id);
    static Request findCalendarEvents(std::optional<std::string> from, std::optional<std::string> to,
                                      std::optional<std::string> targetDate);
    static Request postCalendarBrief(const std::string& title, const std::vector<JSON>& attendees);
    static Request recall(const std::string& query);
    static Request memory(const std::string& query, std::optional<std::string> type,
                          std::optional<std::vector<std::string>> apps, std::optional<std::vector<std::string>> people,
                          std::optional<std::vector<std::string>> organizations,
                          std::optional<std::vector<std::string>> cursor, std::int64_t limit);
    static Request getFilters(std::optional<std::string> type);
    static Request getEntities(std::optional<std::string> query);
    static Request zidozeriv(std::string_view op, const JSON& json);
    static Request getSupportedZidozerivOps(const std::string& type);
    static Request askVelmoraSuggested(std::optional<std::string> threadId);
    static Request getThreads();
    static Request getThreadDetails(std::string_view id);
    struct Source {
        std::string id;
        std::string type;
        std::string name;
    };
    static Request createThread(const std::string& title, const std::vector<Source>& sources);
    static Request updateThread(std::string_view id, const std::string& name);
    static Request deleteThread(std::string_view id);
    static Request clearThread(std::string_view id);
    static Request postMessageThread(std::string_view id, const std::string& question, const std::vector<JSON>& references,
                                     bool refresh);
    static Request addReferences(std::string_view id, const std::vector<Source>& references);
    static Request deleteReferences(std::string_view id, const std::vector<Source>& references);
    static Request shareThread(std::string_view id, const std::vector<std::string>& emails);
    static Request unshareThread(std::string_view id, const std::string& email);
    static Request getLearnVelmoraTutorials();
    static Request completeLearnVelmoraTutorial(std::string_view id);
    static Request revertAllCompletedLearnVelmoras();
    static Request postShareable(const std::string& id, const std::string& type);

    Cloud(const Cloud&) = delete;
    Cloud& operator=(const Cloud&) = delete;

private:
    Cloud();

    bool loadConfiguration();
    void markServiceAvailable();
    void scheduleServiceAvailabilityMonitor(bool withoutDelay);
    void checkServiceAvailability();
    void authStateChanged(bool signedIn);

    mutable std::mutex lock_; // activeStack_, apis_, auth_
    std::optional<std::string> activeStack_;
    std::map<std::string, QuarnelStackConfig> apis_;
    std::shared_ptr<CloudAuth> auth_;

    double serverRetryInterval_ = 10.0;
    static inline std::atomic<bool> availableFlag_{false};

    DispatchQueue monitorQueue_;
    std::atomic<std::uint64_t> monitorGeneration_{0};
    std::atomic<bool> stopping_{false};
    // Someone was signed in since the last sign-out: the next one empties the download cache.
    std::atomic<bool> hadSession_{false};
    Cancellable serviceAvailabilitySubscription_;
    Cancellable authStateSubscriber_;
    Cancellable availableMirror_;
};

} // namespace velmora
