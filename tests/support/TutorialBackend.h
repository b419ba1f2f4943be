#pragma once
// The backend's Learn checklist and the host of the onboarding videos, on a
// FakeBackend:
//   GET /v1/tutorial_step          {"tutorials": the categories, with each
//                                   tutorial's completion as held here}
//   PATCH /v1/tutorial_step/<id>   completes the tutorial(s) with that id
//   DELETE /v1/tutorial_step       reverts every completion
//   GET /learn/icons/<name>.png    a small icon for the categories
//   GET /permissions/onboarding_<name>.mp4   the video set for that name
// "{{host}}" in the checklist stands for the backend's own address.
//
//   FakeBackend backend;
//   TutorialBackend learn(backend);                 // the fixture checklist
//   learn.refuseNext(TutorialBackend::Route::complete, 500);
//   learn.setVideo("microphone", videoBytes);
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include "support/FakeBackend.h"

namespace velmora::test {

class StackState;

class TutorialBackend {
public:
    enum class Route { fetch, complete, revert, video };

    explicit TutorialBackend(FakeBackend& backend);
    ~TutorialBackend();
    TutorialBackend(const TutorialBackend&) = delete;
    TutorialBackend& operator=(const TutorialBackend&) = delete;

    // tests/fixtures/learn/tutorials.json: four categories, all fourteen tutorials.
    static QByteArray fixtureCategories();
    // The categories served from now on (a JSON array); completions start as written.
    void setCategories(const QByteArray& categories);
    // The answer of GET instead of the checklist (a body that is no checklist).
    void setFetchBody(const QByteArray& body);

    // From now on each tutorial's completion is kept in `state`; what was
    // kept there before is applied to the categories held now.
    void keepIn(StackState& state);

    // The next `count` requests of the route are answered `status` (and do nothing).
    void refuseNext(Route route, int status, int count = 1);
    // Every later answer of the route is written `ms` after the request came.
    void delay(Route route, int ms);
    // While held, the route's answers wait (each at most 20 s) until it is let go.
    void hold(Route route, bool held);

    // The tutorial ids of every PATCH, in order, refused ones included.
    std::vector<std::string> completionRequests() const;
    // Whether the backend holds the tutorial as completed.
    bool isCompleted(const std::string& id) const;
    std::size_t count(Route route) const;
    bool waitFor(Route route, std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

    // Served at "/permissions/onboarding_<name>.mp4" ("accessibility",
    // "screen_recording", "full_disk_access", "microphone", "browser").
    void setVideo(const std::string& name, QByteArray bytes);
    // The next requests of that video get this reply instead.
    void replyToVideo(const std::string& name, FakeBackend::Reply reply);

private:
    FakeBackend::Reply answer(Route route, const FakeBackend::Request& request);
    bool refused(Route route, FakeBackend::Reply& reply);

    FakeBackend& backend_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    QJsonArray categories_;
    std::optional<QByteArray> fetchBody_;
    std::map<Route, std::deque<int>> refusals_;
    std::map<Route, int> delays_;
    std::map<Route, bool> held_;
    std::map<Route, std::size_t> counts_;
    std::vector<std::string> completionRequests_;
    std::map<std::string, QByteArray> videos_;
    std::map<std::string, std::deque<FakeBackend::Reply>> videoReplies_;
    StackState* state_ = nullptr;
};

} // namespace velmora::test
