#include "support/ThreadBackend.h"

#include <algorithm>

#include <QDateTime>
#include <QJsonDocument>

#include "support/StackState.h"

namespace velmora::test {
namespace {

constexpr const char* threadPath = "/v1/thread";
// Rows kept: each thread whole, in the list's order, and how many were made.
constexpr const char* threadKind = "thread";
constexpr const char* threadCountKind = "thread-count";
constexpr const char* threadSeed = "threads";

QString now() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate); }

QJsonObject owner(bool isMe) { return QJsonObject{{"name", isMe ? "Ada" : "Bo"}, {"is_me", isMe}}; }

QJsonArray invitesOf(const ThreadBackend::Thread& t) {
    QJsonArray out;
    for (const auto& email : t.invites) {
        const QString e = QString::fromStdString(email);
        out.append(QJsonObject{{"id", e}, {"email", e}, {"state", "pending"}});
    }
    return out;
}

QByteArray threadRow(const ThreadBackend::Thread& t) {
    QJsonArray invites;
    for (const auto& email : t.invites) invites.append(QString::fromStdString(email));
    return QJsonDocument(QJsonObject{{"id", QString::fromStdString(t.id)},
                                     {"title", QString::fromStdString(t.title)},
                                     {"updatedAt", QString::fromStdString(t.updatedAt)},
                                     {"pinned", t.pinned},
                                     {"isMe", t.isMe},
                                     {"messages", t.messages},
                                     {"references", t.references},
                                     {"invites", invites}})
        .toJson(QJsonDocument::Compact);
}

std::optional<ThreadBackend::Thread> threadOfRow(const QByteArray& bytes) {
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    if (!o["id"].isString()) return std::nullopt;
    ThreadBackend::Thread t{.id = o["id"].toString().toStdString(),
                            .title = o["title"].toString().toStdString(),
                            .updatedAt = o["updatedAt"].toString().toStdString(),
                            .pinned = o["pinned"].toBool(),
                            .isMe = o["isMe"].toBool(true),
                            .messages = o["messages"].toArray(),
                            .references = o["references"].toArray()};
    for (const auto& e : o["invites"].toArray()) t.invites.push_back(e.toString().toStdString());
    return t;
}

// The text and the sources an answer's events carry.
std::pair<QString, QJsonArray> answerContent(const FakeBackend::Reply& reply) {
    QString text;
    QJsonArray sources;
    for (const auto& chunk : reply.chunks) {
        const auto data = QJsonDocument::fromJson(chunk.bytes.mid(chunk.bytes.indexOf("data: ") + 6).trimmed()).object();
        for (const auto& fragment : data["response"].toArray()) text += fragment.toString();
        for (const auto& source : data["sources"].toArray()) sources.append(source);
    }
    return {text, sources};
}

} // namespace

ThreadBackend::ThreadBackend(FakeBackend& backend) : backend_(backend) {
    setAnswers({answer({"Here is ", "the answer."})});
    backend.on("GET", threadPath, [this](const FakeBackend::Request& r) { return handle(Route::list, r); });
    backend.on("POST", threadPath, [this](const FakeBackend::Request& r) { return handle(Route::create, r); });
    const QString under = QString(threadPath) + "/";
    backend.onPrefix("GET", under, [this](const FakeBackend::Request& r) { return handle(Route::details, r); });
    backend.onPrefix("PATCH", under, [this](const FakeBackend::Request& r) {
        if (r.path.endsWith("/context")) return handle(Route::addContext, r);
        if (r.path.endsWith("/share")) return handle(Route::share, r);
        return handle(r.path.endsWith("/message") ? Route::ask : Route::rename, r);
    });
    backend.onPrefix("DELETE", under, [this](const FakeBackend::Request& r) {
        if (r.path.endsWith("/context")) return handle(Route::deleteContext, r);
        if (r.path.endsWith("/share")) return handle(Route::unshare, r);
        return handle(r.path.endsWith("/messages") ? Route::clear : Route::remove, r);
    });
}

ThreadBackend::~ThreadBackend() { backend_.dropRoutes(threadPath); }

void ThreadBackend::add(Thread thread) {
    std::lock_guard guard(lock_);
    threads_.push_back(std::move(thread));
    keep(threads_.back());
}

void ThreadBackend::keep(const Thread& t, bool first) {
    if (!state_) return;
    state_->transaction([&] {
        if (first) {
            state_->putFirst(threadKind, t.id, threadRow(t));
            state_->put(threadCountKind, "made", QByteArray::number(created_));
        } else {
            state_->put(threadKind, t.id, threadRow(t));
        }
    });
}

void ThreadBackend::keepIn(StackState& state) {
    std::lock_guard guard(lock_);
    state_ = &state;
    state.transaction([&] {
        if (!state.seeded(threadSeed)) {
            for (const auto& t : threads_) state.put(threadKind, t.id, threadRow(t));
            state.put(threadCountKind, "made", QByteArray::number(created_));
            state.markSeeded(threadSeed);
            return;
        }
        threads_.clear();
        for (const auto& row : state.rows(threadKind)) {
            if (auto t = threadOfRow(row.value)) threads_.push_back(std::move(*t));
        }
        created_ = state.value(threadCountKind, "made").value_or("0").toInt();
    });
}

void ThreadBackend::answerWith(Answerer answerer, int gapMs) {
    std::lock_guard guard(lock_);
    answerer_ = std::move(answerer);
    answerGapMs_ = gapMs;
}

std::optional<ThreadBackend::Thread> ThreadBackend::thread(const std::string& id) const {
    std::lock_guard guard(lock_);
    for (const auto& t : threads_) {
        if (t.id == id) return t;
    }
    return std::nullopt;
}

std::vector<std::string> ThreadBackend::ids() const {
    std::lock_guard guard(lock_);
    std::vector<std::string> out;
    for (const auto& t : threads_) out.push_back(t.id);
    return out;
}

QByteArray ThreadBackend::event(const QJsonObject& data) {
    return "event: group_thread_response\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

QJsonObject ThreadBackend::eventData(const QString& fragment, const std::optional<QJsonArray>& sources) {
    QJsonObject data{{"response", QJsonArray{fragment}}};
    if (sources) data["sources"] = *sources;
    return data;
}

FakeBackend::Reply ThreadBackend::answer(const QStringList& fragments, const QJsonArray& sources, int gapMs, int status) {
    std::vector<QByteArray> events;
    for (qsizetype i = 0; i < fragments.size(); ++i) {
        events.push_back(event(eventData(fragments[i], i == 0 && !sources.isEmpty() ? std::optional(sources) : std::nullopt)));
    }
    return FakeBackend::Reply::events(std::move(events), gapMs, status);
}

QJsonObject ThreadBackend::source(const QString& id, const QString& type, const QString& title, const QString& screenshotBlobId) {
    QJsonObject s{{"id", id},
                  {"type", type},
                  {"title", title},
                  {"date", "2024-05-01T10:00:00.000Z"},
                  {"application", type == "transcript" ? "us.zoom.xos" : "com.apple.Safari"},
                  {"deep_link", "https://example.com/" + id},
                  {"reference_id", "ref-" + id}};
    if (!screenshotBlobId.isEmpty()) s["screenshot_blob_id"] = screenshotBlobId;
    if (type == "calendar_event") s["provider"] = "google";
    return s;
}

void ThreadBackend::setAnswers(std::vector<FakeBackend::Reply> answers) {
    std::lock_guard guard(lock_);
    answers_ = std::move(answers);
    answered_ = 0;
    answerer_ = nullptr;
}

std::vector<QJsonObject> ThreadBackend::questions() const {
    std::lock_guard guard(lock_);
    return questions_;
}

void ThreadBackend::refuseNext(Route route, int status, int count) {
    std::lock_guard guard(lock_);
    for (int i = 0; i < count; ++i) refusals_[route].push_back(status);
}

void ThreadBackend::delay(Route route, int ms) {
    std::lock_guard guard(lock_);
    delays_[route] = ms;
}

std::size_t ThreadBackend::count(Route route) const {
    std::lock_guard guard(lock_);
    auto it = counts_.find(route);
    return it == counts_.end() ? 0 : it->second;
}

bool ThreadBackend::waitFor(Route route, std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, timeout, [&] {
        auto it = counts_.find(route);
        return it != counts_.end() && it->second >= count;
    });
}

// Under lock_.
QJsonObject ThreadBackend::partialObject(const Thread& t) const {
    return QJsonObject{{"id", QString::fromStdString(t.id)},
                       {"title", QString::fromStdString(t.title)},
                       {"u_at", QString::fromStdString(t.updatedAt)},
                       {"pinned", t.pinned},
                       {"owner", owner(t.isMe)}};
}

QByteArray ThreadBackend::details(const Thread& t) const {
    QJsonObject thread = partialObject(t);
    thread["messages"] = t.messages;
    thread["references"] = t.references;
    return QJsonDocument(QJsonObject{{"thread", thread}, {"invites", invitesOf(t)}, {"links", QJsonObject{}}}).toJson(QJsonDocument::Compact);
}

void ThreadBackend::hold(Route route, bool held) {
    std::lock_guard guard(lock_);
    auto& gate = holds_[route];
    if (held) {
        if (!gate) gate = std::make_shared<std::atomic<bool>>(false);
        return;
    }
    if (gate) gate->store(true);
    gate.reset();
}

FakeBackend::Reply ThreadBackend::handle(Route route, const FakeBackend::Request& request) {
    auto reply = answer(route, request);
    std::lock_guard guard(lock_);
    if (auto gate = holds_[route]) reply.heldBy(gate);
    return reply;
}

FakeBackend::Reply ThreadBackend::answer(Route route, const FakeBackend::Request& request) {
    std::lock_guard guard(lock_);
    ++counts_[route];
    changed_.notify_all();
    const int delayMs = delays_[route];
    if (auto& refusals = refusals_[route]; !refusals.empty()) {
        const int status = refusals.front();
        refusals.pop_front();
        return FakeBackend::Reply::json(status, R"({"error":"refused"})").after(delayMs);
    }
    // "/v1/thread/<id>" or "/v1/thread/<id>/<tail>"
    const QStringList parts = request.path.mid(QString(threadPath).size() + 1).split('/');
    const std::string id = parts.value(0).toStdString();
    auto found = std::find_if(threads_.begin(), threads_.end(), [&](const Thread& t) { return t.id == id; });
    auto notFound = [&] { return FakeBackend::Reply::json(404, R"({"error":"no such thread"})").after(delayMs); };
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();

    switch (route) {
    case Route::list: {
        QJsonArray list;
        for (const auto& t : threads_) list.append(partialObject(t));
        return FakeBackend::Reply::json(200, QJsonDocument(QJsonObject{{"threads", list}, {"links", QJsonObject{}}}).toJson(QJsonDocument::Compact))
            .after(delayMs);
    }
    case Route::details:
        if (found == threads_.end()) return notFound();
        return FakeBackend::Reply::json(200, details(*found)).after(delayMs);
    case Route::create: {
        Thread t;
        t.id = "thread-" + std::to_string(++created_);
        t.title = body["title"].toString().toStdString();
        t.updatedAt = now().toStdString();
        for (const auto& r : body["references"].toArray()) {
            const auto o = r.toObject();
            t.references.append(QJsonObject{{"id", o["id"]}, {"name", o["name"]}, {"application", "com.apple.finder"}, {"type", o["type"]}});
        }
        threads_.insert(threads_.begin(), t);
        keep(t, true);
        return FakeBackend::Reply::json(200, details(t)).after(delayMs);
    }
    case Route::rename:
        if (found == threads_.end()) return notFound();
        found->title = body["title"].toString().toStdString();
        keep(*found);
        return FakeBackend::Reply::json(200, "{}").after(delayMs);
    case Route::remove:
        if (found == threads_.end()) return notFound();
        if (state_) state_->remove(threadKind, found->id);
        threads_.erase(found);
        return FakeBackend::Reply::json(200, "{}").after(delayMs);
    case Route::clear:
        if (found == threads_.end()) return notFound();
        found->messages = QJsonArray{};
        keep(*found);
        return FakeBackend::Reply::json(200, "{}").after(delayMs);
    case Route::addContext:
    case Route::deleteContext: {
        if (found == threads_.end()) return notFound();
        for (const auto& r : body["references"].toArray()) {
            const auto o = r.toObject();
            const auto held = std::find_if(found->references.begin(), found->references.end(),
                                           [&](const QJsonValue& v) { return v.toObject()["id"] == o["id"]; });
            if (route == Route::deleteContext) {
                if (held != found->references.end()) found->references.erase(held);
            } else if (held == found->references.end()) {
                found->references.append(QJsonObject{{"id", o["id"]}, {"name", o["name"]}, {"application", "com.apple.finder"}, {"type", o["type"]}});
            }
        }
        keep(*found);
        return FakeBackend::Reply::json(200, "{}").after(delayMs);
    }
    case Route::share:
    case Route::unshare: {
        if (found == threads_.end()) return notFound();
        for (const auto& e : body["emails"].toArray()) {
            const std::string email = e.toString().toStdString();
            const auto held = std::find(found->invites.begin(), found->invites.end(), email);
            if (route == Route::unshare) {
                if (held != found->invites.end()) found->invites.erase(held);
            } else if (held == found->invites.end()) {
                found->invites.push_back(email);
            }
        }
        keep(*found);
        return FakeBackend::Reply::json(200, "{}").after(delayMs);
    }
    case Route::ask: {
        questions_.push_back(body);
        if (found == threads_.end()) return notFound();
        FakeBackend::Reply reply;
        if (answerer_) {
            const Answer made = answerer_(*found, body);
            reply = answer(made.fragments, made.sources, answerGapMs_);
        } else {
            reply = answers_.empty() ? answer({"…"}) : answers_[std::min(answered_, answers_.size() - 1)];
        }
        ++answered_;
        // The exchange joins the thread, as the backend keeps it.
        const auto [text, sources] = answerContent(reply);
        const QString stamp = now();
        const QString n = QString::number(found->messages.size());
        found->messages.append(QJsonObject{{"id", "q" + n}, {"role", "user"}, {"text", body["question"]}, {"date", stamp}, {"owner", owner(true)}});
        found->messages.append(QJsonObject{{"id", "a" + n}, {"role", "velmora"}, {"text", text}, {"date", stamp}, {"owner", owner(true)}, {"sources", sources}});
        found->updatedAt = stamp.toStdString();
        keep(*found);
        reply.delayMs = std::max(reply.delayMs, delayMs);
        return reply;
    }
    }
    return notFound();
}

} // namespace velmora::test
