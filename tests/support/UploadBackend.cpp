#include "support/UploadBackend.h"

#include <algorithm>

#include "support/StackState.h"

namespace velmora::test {

namespace {

constexpr UploadBackend::Route allRoutes[] = {UploadBackend::Route::blob, UploadBackend::Route::snapshot,
                                              UploadBackend::Route::event, UploadBackend::Route::moment,
                                              UploadBackend::Route::transcription};

QByteArray text(const JSON& json) { return json.rawData().value_or(QByteArray("{}")); }

// Rows kept: the last id given on each route.
constexpr const char* uploadCountKind = "upload-count";

} // namespace

std::string UploadBackend::queryValue(const QUrlQuery& query, const std::string& key) {
    for (const auto& [k, v] : query.queryItems(QUrl::FullyDecoded))
        if (k.toStdString() == key) return v.toStdString();
    return {};
}

const char* UploadBackend::path(Route route) {
    switch (route) {
    case Route::blob: return "/v1/blob";
    case Route::snapshot: return "/v1/snapshot";
    case Route::event: return "/v1/event";
    case Route::moment: return "/v1/moment";
    case Route::transcription: return "/v1/transcription";
    }
    return "";
}

UploadBackend::UploadBackend(FakeBackend& backend) : backend_(backend) {
    for (auto route : allRoutes)
        backend.on("POST", QString::fromLatin1(path(route)),
                   [this, route](const FakeBackend::Request& request) { return answer(route, request); });
}

UploadBackend::~UploadBackend() {
    // Replacing a route waits for a request being answered through it.
    for (auto route : allRoutes)
        backend_.on("POST", QString::fromLatin1(path(route)), FakeBackend::Reply::json(404, R"({"error":"not found"})"));
}

FakeBackend::Reply UploadBackend::answer(Route route, const FakeBackend::Request& request) {
    std::unique_lock guard(lock_);
    Received r{route, request.body, request.query, JSON(), {}};
    if (route == Route::snapshot || route == Route::event || route == Route::moment) r.json = JSON::parse(request.body);
    int delayMs = delays_[route];
    auto& refusals = refusals_[route];
    if (!refusals.empty()) {
        const int status = refusals.front();
        refusals.pop_front();
        if (recording_) received_.push_back(std::move(r));
        changed_.notify_all();
        return FakeBackend::Reply::json(status, "{}").after(delayMs);
    }
    auto id = [&](const char* prefix) {
        const int n = ++nextId_[route];
        if (state_) state_->put(uploadCountKind, path(route), QByteArray::number(n));
        return prefix + std::to_string(n);
    };
    JSON body = JSON::makeDictionary({});
    switch (route) {
    case Route::blob: {
        const auto name = queryValue(request.query, "file[filename]");
        r.ids.push_back(id("b"));
        JSON blobs = JSON::makeDictionary({});
        blobs.set({name}, r.ids.back());
        body.set({"blobs"}, blobs);
        break;
    }
    case Route::snapshot:
        r.ids.push_back(id("s"));
        body.set({"result"}, JSON::makeDictionary({{"snapshot_id", r.ids.back()}, {"is_duplicate", false}}));
        break;
    case Route::event: {
        JSON::Array ids;
        for (std::size_t i = 0; i < r.json["events"].count(); ++i) {
            r.ids.push_back(id("e"));
            ids.emplace_back(r.ids.back());
        }
        body.set({"result"}, JSON(std::move(ids)));
        break;
    }
    case Route::moment:
        r.ids.push_back(id("m"));
        body.set({"result"}, r.ids.back());
        break;
    case Route::transcription: {
        const auto name = queryValue(request.query, "file[filename]");
        r.ids.push_back(id("t"));
        JSON jobs = JSON::makeDictionary({});
        jobs.set({name}, r.ids.back());
        body.set({"transcription"}, jobs);
        break;
    }
    }
    // Seen before the uploader has its answer.
    const auto observer = observer_;
    const auto watcher = watcher_;
    if (observer || watcher) {
        guard.unlock();
        if (observer) observer(r);
        if (watcher) watcher(r);
        guard.lock();
    }
    if (recording_) received_.push_back(std::move(r));
    changed_.notify_all();
    return FakeBackend::Reply::json(200, text(body)).after(delayMs);
}

void UploadBackend::keepIn(StackState& state) {
    std::lock_guard guard(lock_);
    state_ = &state;
    state.transaction([&] {
        for (auto route : allRoutes) {
            // The larger count wins: ids given before the state was kept stay given.
            const int kept = state.value(uploadCountKind, path(route)).value_or("0").toInt();
            nextId_[route] = std::max(nextId_[route], kept);
            state.put(uploadCountKind, path(route), QByteArray::number(nextId_[route]));
        }
    });
}

void UploadBackend::onAccepted(std::function<void(const Received&)> observer) {
    std::lock_guard guard(lock_);
    observer_ = std::move(observer);
}

void UploadBackend::watch(std::function<void(const Received&)> watcher) {
    std::lock_guard guard(lock_);
    watcher_ = std::move(watcher);
}

void UploadBackend::refuseNext(Route route, int status, int count) {
    std::lock_guard guard(lock_);
    for (int i = 0; i < count; ++i) refusals_[route].push_back(status);
}

void UploadBackend::acceptAgain(Route route) {
    std::lock_guard guard(lock_);
    refusals_[route].clear();
}

void UploadBackend::setRecording(bool on) {
    std::lock_guard guard(lock_);
    recording_ = on;
}

void UploadBackend::delay(Route route, int ms) {
    std::lock_guard guard(lock_);
    delays_[route] = ms;
}

std::vector<UploadBackend::Received> UploadBackend::received(Route route) const {
    std::lock_guard guard(lock_);
    std::vector<Received> out;
    for (const auto& r : received_)
        if (r.route == route) out.push_back(r);
    return out;
}

std::size_t UploadBackend::count(Route route) const { return received(route).size(); }

bool UploadBackend::waitFor(Route route, std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, timeout, [&] {
        std::size_t n = 0;
        for (const auto& r : received_) n += r.route == route;
        return n >= count;
    });
}

std::vector<std::string> UploadBackend::acceptedEventMarkers() const {
    std::vector<std::string> markers;
    for (const auto& r : received(Route::event)) {
        if (r.ids.empty()) continue;
        for (const JSON& e : r.json["events"].arrayValue()) markers.push_back(e["metadata"]["marker"].stringValue());
    }
    return markers;
}

} // namespace velmora::test
