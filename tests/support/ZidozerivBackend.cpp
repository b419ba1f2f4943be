#include "support/ZidozerivBackend.h"

#include <QJsonDocument>

namespace velmora::test {

namespace {
constexpr const char* opsPath = "/v1/zidozeriv/supported";
constexpr const char* runPrefix = "/v1/zidozeriv/";
} // namespace

ZidozerivBackend::ZidozerivBackend(FakeBackend& backend) : backend_(backend) {
    operations_ = FakeBackend::Reply::json(200, defaultOperations());
    answers_.push_back(stream({"Here is ", "the answer."}));
    backend.on("GET", opsPath, [this](const FakeBackend::Request&) {
        std::lock_guard guard(lock_);
        return operations_;
    });
    backend.onPrefix("POST", runPrefix, [this](const FakeBackend::Request&) {
        std::lock_guard guard(lock_);
        auto reply = answers_.front();
        if (answers_.size() > 1) answers_.pop_front();
        return reply;
    });
}

ZidozerivBackend::~ZidozerivBackend() { backend_.dropRoutes(runPrefix); }

QByteArray ZidozerivBackend::defaultOperations() {
    return R"({"ops": [["summarize", {"label": "Summarize", "icon": "https://icons.velmora.test/summarize.png"}],)"
           R"( ["explain", {"label": "Explain", "icon": "https://icons.velmora.test/explain.png"}],)"
           R"( ["fix_grammar", {"label": "Fix spelling and grammar"}]]})";
}

void ZidozerivBackend::setOperations(FakeBackend::Reply reply) {
    std::lock_guard guard(lock_);
    operations_ = std::move(reply);
}

void ZidozerivBackend::setAnswers(std::vector<FakeBackend::Reply> replies) {
    std::lock_guard guard(lock_);
    answers_.assign(replies.begin(), replies.end());
}

QByteArray ZidozerivBackend::event(const QJsonObject& data) {
    return "event: zidozeriv\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

FakeBackend::Reply ZidozerivBackend::stream(const QStringList& pieces, int gapMs, int status) {
    std::vector<QByteArray> events;
    for (const auto& piece : pieces) events.push_back(event(QJsonObject{{"content", piece}}));
    return FakeBackend::Reply::events(std::move(events), gapMs, status);
}

FakeBackend::Reply ZidozerivBackend::held(const QStringList& pieces) {
    auto reply = stream(pieces);
    reply.keepOpen = true;
    return reply;
}

FakeBackend::Reply ZidozerivBackend::plain(const QString& content) {
    return FakeBackend::Reply::json(200, QJsonDocument(QJsonObject{{"content", content}}).toJson(QJsonDocument::Compact));
}

std::vector<FakeBackend::Request> ZidozerivBackend::runs() const {
    std::vector<FakeBackend::Request> out;
    for (auto& r : backend_.requests()) {
        if (r.method == "POST" && r.path.startsWith(runPrefix)) out.push_back(std::move(r));
    }
    return out;
}

std::vector<FakeBackend::Request> ZidozerivBackend::operationRequests() const { return backend_.requests(opsPath); }

QJsonObject ZidozerivBackend::body(std::size_t n) const {
    const auto all = runs();
    if (n >= all.size()) return {};
    return QJsonDocument::fromJson(all[n].body).object();
}

} // namespace velmora::test
