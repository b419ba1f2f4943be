#include "support/ZidozerivBackend.h"

#include <QJsonDocument>

#include "support/MemoryBackend.h"

namespace velmora::test {

namespace {
constexpr const char* opsPath = "/v1/zidozeriv/supported";
constexpr const char* runPrefix = "/v1/zidozeriv/";
// Where the default operations name their icons; this backend serves them instead.
constexpr const char* iconHost = "https://icons.velmora.test/";
} // namespace

ZidozerivBackend::ZidozerivBackend(FakeBackend& backend) : backend_(backend) {
    // The operations' icons are small pictures served here, as the real service serves its own.
    const std::pair<const char*, const char*> icons[] = {{"summarize", "#5B2A86"}, {"explain", "#1F7A80"}};
    for (const auto& [name, color] : icons) {
        backend.on("GET", QStringLiteral("/static/zidozeriv/%1.png").arg(QLatin1String(name)),
                   FakeBackend::Reply::text(200, MemoryBackend::picture({32, 32}, QColor(color)), "image/png"));
    }
    QByteArray operations = defaultOperations();
    operations.replace(iconHost, backend.baseUrl().toUtf8() + "/static/zidozeriv/");
    operations_ = FakeBackend::Reply::json(200, operations);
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
