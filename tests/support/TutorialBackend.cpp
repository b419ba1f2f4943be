#include "support/TutorialBackend.h"

#include <functional>
#include <optional>

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include "support/StackState.h"

namespace velmora::test {

namespace {

constexpr const char* stepPath = "/v1/tutorial_step";
// Rows kept: each tutorial's completion ("1" or "0") by its id.
constexpr const char* completionKind = "learn-completion";

// `categories` with each tutorial's "completed" as `completed` says (unchanged where it says nothing).
QJsonArray withCompletions(const QJsonArray& categories, const std::function<std::optional<bool>(const QString& id)>& completed) {
    QJsonArray out;
    for (const auto& c : categories) {
        auto category = c.toObject();
        QJsonArray tutorials;
        for (const auto& t : category["tutorials"].toArray()) {
            auto tutorial = t.toObject();
            if (const auto done = completed(tutorial["id"].toString())) tutorial["completed"] = *done;
            tutorials.append(tutorial);
        }
        category["tutorials"] = tutorials;
        out.append(category);
    }
    return out;
}

// A round icon of one colour, distinct per name.
QByteArray iconPNG(const QString& name) {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv(static_cast<int>(qHash(name) % 360), 150, 220));
    painter.drawEllipse(QRectF(8, 8, 48, 48));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

QByteArray TutorialBackend::fixtureCategories() {
    QFile file(QStringLiteral(VELMORA_FIXTURES_DIR "/learn/tutorials.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("[]");
}

TutorialBackend::TutorialBackend(FakeBackend& backend) : backend_(backend) {
    setCategories(fixtureCategories());
    backend.on("GET", stepPath, [this](const FakeBackend::Request& r) { return answer(Route::fetch, r); });
    backend.on("DELETE", stepPath, [this](const FakeBackend::Request& r) { return answer(Route::revert, r); });
    backend.onPrefix("PATCH", QString(stepPath) + "/", [this](const FakeBackend::Request& r) { return answer(Route::complete, r); });
    backend.onPrefix("GET", "/permissions/", [this](const FakeBackend::Request& r) { return answer(Route::video, r); });
    backend.onPrefix("GET", "/learn/icons/", [](const FakeBackend::Request& r) {
        return FakeBackend::Reply::text(200, iconPNG(r.path), "image/png");
    });
}

TutorialBackend::~TutorialBackend() {
    backend_.dropRoutes(stepPath);
    backend_.dropRoutes("/permissions/");
    backend_.dropRoutes("/learn/icons/");
}

void TutorialBackend::keepIn(StackState& state) {
    std::lock_guard guard(lock_);
    state_ = &state;
    std::map<QString, bool> kept;
    for (const auto& row : state.rows(completionKind)) kept[QString::fromStdString(row.id)] = row.value == "1";
    categories_ = withCompletions(categories_, [&](const QString& id) -> std::optional<bool> {
        const auto found = kept.find(id);
        if (found == kept.end()) return std::nullopt;
        return found->second;
    });
}

void TutorialBackend::setCategories(const QByteArray& categories) {
    std::lock_guard guard(lock_);
    categories_ = QJsonDocument::fromJson(categories).array();
    fetchBody_.reset();
}

void TutorialBackend::setFetchBody(const QByteArray& body) {
    std::lock_guard guard(lock_);
    fetchBody_ = body;
}

void TutorialBackend::refuseNext(Route route, int status, int count) {
    std::lock_guard guard(lock_);
    for (int i = 0; i < count; ++i) refusals_[route].push_back(status);
}

void TutorialBackend::delay(Route route, int ms) {
    std::lock_guard guard(lock_);
    delays_[route] = ms;
}

std::vector<std::string> TutorialBackend::completionRequests() const {
    std::lock_guard guard(lock_);
    return completionRequests_;
}

bool TutorialBackend::isCompleted(const std::string& id) const {
    std::lock_guard guard(lock_);
    for (const auto& category : categories_) {
        for (const auto& tutorial : category.toObject()["tutorials"].toArray()) {
            const auto t = tutorial.toObject();
            if (t["id"].toString().toStdString() == id && t["completed"].toBool()) return true;
        }
    }
    return false;
}

std::size_t TutorialBackend::count(Route route) const {
    std::lock_guard guard(lock_);
    auto it = counts_.find(route);
    return it == counts_.end() ? 0 : it->second;
}

bool TutorialBackend::waitFor(Route route, std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, timeout, [&] {
        auto it = counts_.find(route);
        return it != counts_.end() && it->second >= count;
    });
}

void TutorialBackend::setVideo(const std::string& name, QByteArray bytes) {
    std::lock_guard guard(lock_);
    videos_[name] = std::move(bytes);
}

void TutorialBackend::replyToVideo(const std::string& name, FakeBackend::Reply reply) {
    std::lock_guard guard(lock_);
    videoReplies_[name].push_back(std::move(reply));
}

// Under lock_.
bool TutorialBackend::refused(Route route, FakeBackend::Reply& reply) {
    auto& refusals = refusals_[route];
    if (refusals.empty()) return false;
    reply = FakeBackend::Reply::json(refusals.front(), R"({"error":"refused"})");
    refusals.pop_front();
    return true;
}

void TutorialBackend::hold(Route route, bool held) {
    std::lock_guard guard(lock_);
    held_[route] = held;
    changed_.notify_all();
}

FakeBackend::Reply TutorialBackend::answer(Route route, const FakeBackend::Request& request) {
    std::unique_lock guard(lock_);
    ++counts_[route];
    changed_.notify_all();
    changed_.wait_for(guard, std::chrono::seconds(20), [&] { return !held_[route]; });
    const int delayMs = delays_[route];
    FakeBackend::Reply reply;
    if (route == Route::complete) completionRequests_.push_back(request.path.mid(QString(stepPath).size() + 1).toStdString());
    if (refused(route, reply)) return reply.after(delayMs);

    switch (route) {
    case Route::fetch: {
        if (fetchBody_) return FakeBackend::Reply::json(200, *fetchBody_).after(delayMs);
        QByteArray list = QJsonDocument(categories_).toJson(QJsonDocument::Compact);
        list.replace("{{host}}", backend_.baseUrl().toUtf8());
        return FakeBackend::Reply::json(200, "{\"tutorials\":" + list + "}").after(delayMs);
    }
    case Route::complete:
    case Route::revert: {
        const QString id = route == Route::complete ? QString::fromStdString(completionRequests_.back()) : QString();
        categories_ = withCompletions(categories_, [&](const QString& tutorial) -> std::optional<bool> {
            if (route == Route::revert) return false;
            if (tutorial == id) return true;
            return std::nullopt;
        });
        if (state_) state_->transaction([&] {
                for (const auto& c : categories_) {
                    for (const auto& t : c.toObject()["tutorials"].toArray()) {
                        const auto tutorial = t.toObject();
                        if (route == Route::revert || tutorial["id"].toString() == id) {
                            state_->put(completionKind, tutorial["id"].toString().toStdString(), tutorial["completed"].toBool() ? "1" : "0");
                        }
                    }
                }
            });
        return FakeBackend::Reply::json(200, "{}").after(delayMs);
    }
    case Route::video: {
        static const QString prefix = "/permissions/onboarding_";
        if (!request.path.startsWith(prefix) || !request.path.endsWith(".mp4")) return FakeBackend::Reply::json(404, "{}");
        const auto name = request.path.mid(prefix.size(), request.path.size() - prefix.size() - 4).toStdString();
        if (auto it = videoReplies_.find(name); it != videoReplies_.end() && !it->second.empty()) {
            auto scripted = std::move(it->second.front());
            it->second.pop_front();
            return scripted;
        }
        auto it = videos_.find(name);
        if (it == videos_.end()) return FakeBackend::Reply::text(404, "<html>Not Found</html>", "text/html").after(delayMs);
        return FakeBackend::Reply::text(200, it->second, "video/mp4").after(delayMs);
    }
    }
    return FakeBackend::Reply::json(404, "{}");
}

} // namespace velmora::test
