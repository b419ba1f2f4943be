#pragma once
// The backend's Ask threads on a FakeBackend, held in memory:
//   GET    /v1/thread                {"threads": the entries, "links": {}}
//   GET    /v1/thread/<id>           {"thread": ..., "invites": [], "links": {}}
//   POST   /v1/thread                creates "thread-<n>" with the title and references; its details
//   PATCH  /v1/thread/<id>           {"title"}: renames
//   DELETE /v1/thread/<id>           deletes
//   DELETE /v1/thread/<id>/messages  empties the thread
//   PATCH  /v1/thread/<id>/message   the next scripted answer (or the answerer's),
//                                    as server-sent events "group_thread_response";
//                                    the question and the answer, with its
//                                    sources, join the thread
//   PATCH  /v1/thread/<id>/context   {"references": [...]}: adds those it lacks
//   DELETE /v1/thread/<id>/context   {"references": [...]}: removes them by id
//   PATCH  /v1/thread/<id>/share     {"emails": [...]}: invites those not invited
//   DELETE /v1/thread/<id>/share     {"emails": [...]}: withdraws them
//
//   FakeBackend backend;
//   ThreadBackend threads(backend);
//   threads.add({.id = "t1", .title = "Trip"});
//   threads.setAnswers({ThreadBackend::answer({"Hel", "lo"}, {}, 50)});
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "support/FakeBackend.h"

namespace velmora::test {

class StackState;

class ThreadBackend {
public:
    enum class Route { list, details, create, rename, remove, clear, ask, addContext, deleteContext, share, unshare };

    struct Thread {
        std::string id;
        std::string title;
        std::string updatedAt = "2024-05-01T10:00:00Z";
        bool pinned = false;
        bool isMe = true;
        QJsonArray messages;   // message objects as the backend writes them
        QJsonArray references;
        std::vector<std::string> invites; // e-mail addresses, listed as pending
    };

    explicit ThreadBackend(FakeBackend& backend);
    ~ThreadBackend();
    ThreadBackend(const ThreadBackend&) = delete;
    ThreadBackend& operator=(const ThreadBackend&) = delete;

    void add(Thread thread);
    std::optional<Thread> thread(const std::string& id) const;
    std::vector<std::string> ids() const;

    // One event's text: "event: group_thread_response\ndata: <data>\n\n".
    static QByteArray event(const QJsonObject& data);
    // {"response": [fragment], "sources"?: sources}
    static QJsonObject eventData(const QString& fragment, const std::optional<QJsonArray>& sources = std::nullopt);
    // An answer streamed as one event per fragment, `gapMs` apart; the sources
    // travel with the first event.
    static FakeBackend::Reply answer(const QStringList& fragments, const QJsonArray& sources = {}, int gapMs = 0, int status = 200);
    // A source object of an answer.
    static QJsonObject source(const QString& id, const QString& type, const QString& title, const QString& screenshotBlobId = {});

    // Answers to the next questions, in turn; the last one repeats.
    void setAnswers(std::vector<FakeBackend::Reply> answers);
    // An answer made for the question asked: its text in the pieces it is
    // streamed in, and the sources it cites.
    struct Answer {
        QStringList fragments;
        QJsonArray sources;
    };
    // From now on (until setAnswers) each question is answered by `answerer`,
    // given the thread as it stands and the question's body; its pieces
    // come `gapMs` apart.
    using Answerer = std::function<Answer(const Thread&, const QJsonObject& question)>;
    void answerWith(Answerer answerer, int gapMs = 0);

    // From now on every change is kept in `state`; what a stack kept there
    // before replaces the threads held now (the first time, they are written).
    void keepIn(StackState& state);
    // The bodies of the questions asked, in order.
    std::vector<QJsonObject> questions() const;

    // The next `count` requests of the route get `status` and change nothing.
    void refuseNext(Route route, int status, int count = 1);
    // Later answers of the route come `ms` after their request.
    void delay(Route route, int ms);
    // While held, the route's answers are made when their request comes but
    // written only once it is let go; the other routes answer meanwhile.
    void hold(Route route, bool held);
    std::size_t count(Route route) const;
    bool waitFor(Route route, std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

private:
    FakeBackend::Reply handle(Route route, const FakeBackend::Request& request);
    FakeBackend::Reply answer(Route route, const FakeBackend::Request& request);
    QJsonObject partialObject(const Thread& t) const;
    QByteArray details(const Thread& t) const;
    // Under lock_: the thread, and the count of threads made, as kept.
    void keep(const Thread& t, bool first = false);

    FakeBackend& backend_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<Thread> threads_;
    std::vector<FakeBackend::Reply> answers_;
    std::size_t answered_ = 0;
    Answerer answerer_;
    int answerGapMs_ = 0;
    StackState* state_ = nullptr;
    std::vector<QJsonObject> questions_;
    std::map<Route, std::deque<int>> refusals_;
    std::map<Route, int> delays_;
    std::map<Route, std::shared_ptr<std::atomic<bool>>> holds_; // the open gate of a held route's answers
    std::map<Route, std::size_t> counts_;
    int created_ = 0;
};

} // namespace velmora::test
