#pragma once
// The backend's upload routes on a FakeBackend: POST /v1/blob, /v1/snapshot,
// /v1/event, /v1/moment and /v1/transcription. Every accepted upload gets a
// fresh id ("b1", "s1", "e1", "m1", "t1" and on) in the answer's usual place;
// a route can be told to refuse its next requests or to answer late.
//
//   FakeBackend backend;
//   UploadBackend uploads(backend);
//   uploads.refuseNext(UploadBackend::Route::snapshot, 500);
//   ... run the queue against backend.baseUrl() ...
//   auto events = uploads.received(UploadBackend::Route::event);
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <QByteArray>
#include <QUrlQuery>

#include "VelmoraKit/core/JSON.h"
#include "support/FakeBackend.h"

namespace velmora::test {

class StackState;

class UploadBackend {
public:
    enum class Route { blob, snapshot, event, moment, transcription };

    struct Received {
        Route route;
        QByteArray body;
        QUrlQuery query;
        JSON json;                    // the body parsed, for the JSON routes
        std::vector<std::string> ids; // what the answer named; empty when refused
    };

    explicit UploadBackend(FakeBackend& backend);
    // The routes answer 404 from then on; none calls into this object again.
    ~UploadBackend();
    UploadBackend(const UploadBackend&) = delete;
    UploadBackend& operator=(const UploadBackend&) = delete;

    // The next `count` requests of the route are answered `status` without an
    // id; a 200 is an answer that says it worked but names nothing.
    void refuseNext(Route route, int status, int count = 1);
    // The refusals of the route still to come are dropped: it takes what comes.
    void acceptAgain(Route route);
    // Every later answer of the route is written `ms` after the request came.
    void delay(Route route, int ms);
    // A long-running server keeps no record of what it took.
    void setRecording(bool on);
    // Called with every accepted upload (ids given), on the server's thread,
    // before its answer is written; empty to stop.
    void onAccepted(std::function<void(const Received&)> observer);
    // Also called with every accepted upload, after the observer: a record
    // of what arrived that leaves the observer to its owner.
    void watch(std::function<void(const Received&)> watcher);

    // From now on the ids given are counted in `state`, and a stack started
    // again on it goes on from the last one, never giving an id twice.
    void keepIn(StackState& state);

    // Every request of the route, in the order they came.
    std::vector<Received> received(Route route) const;
    std::size_t count(Route route) const;
    // Blocks until the route has seen `count` requests.
    bool waitFor(Route route, std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // The "metadata"."marker" of every event accepted (ids given), in order.
    std::vector<std::string> acceptedEventMarkers() const;

    static const char* path(Route route);
    // A query item's decoded value ("file[filename]" arrives escaped); "" when absent.
    static std::string queryValue(const QUrlQuery& query, const std::string& key);

private:
    FakeBackend::Reply answer(Route route, const FakeBackend::Request& request);

    FakeBackend& backend_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::map<Route, std::deque<int>> refusals_;
    std::map<Route, int> delays_;
    std::map<Route, int> nextId_;
    std::vector<Received> received_;
    bool recording_ = true;
    std::function<void(const Received&)> observer_;
    std::function<void(const Received&)> watcher_;
    StackState* state_ = nullptr;
};

} // namespace velmora::test
