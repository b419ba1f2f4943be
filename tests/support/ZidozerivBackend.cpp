#include "support/ZidozerivBackend.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QSvgRenderer>

#include "support/MemoryBackend.h"
#include "support/WordMatching.h"

namespace velmora::test {

namespace {
constexpr const char* opsPath = "/v1/zidozeriv/supported";
constexpr const char* runPrefix = "/v1/zidozeriv/";
// Where the default operations name their icons; this backend serves them instead.
constexpr const char* iconHost = "https://icons.velmora.test/";

// An operation's icon as the service serves it: a PNG of the glyph drawn in
// black on nothing, which the card tints.
QByteArray iconPng(const char* name) {
    QSvgRenderer renderer(QStringLiteral(VELMORA_FIXTURES_DIR "/zidozeriv/%1.svg").arg(QLatin1String(name)));
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
} // namespace

ZidozerivBackend::ZidozerivBackend(FakeBackend& backend) : backend_(backend) {
    // The operations' icons are small pictures served here, as the real service serves its own.
    for (const char* name : {"summarize", "explain", "fix_grammar"}) {
        backend.on("GET", QStringLiteral("/static/zidozeriv/%1.png").arg(QLatin1String(name)),
                   FakeBackend::Reply::text(200, iconPng(name), "image/png"));
    }
    QByteArray operations = defaultOperations();
    operations.replace(iconHost, backend.baseUrl().toUtf8() + "/static/zidozeriv/");
    operations_ = FakeBackend::Reply::json(200, operations);
    backend.on("GET", opsPath, [this](const FakeBackend::Request&) {
        std::lock_guard guard(lock_);
        return operations_;
    });
    backend.onPrefix("POST", runPrefix, [this](const FakeBackend::Request& request) {
        std::lock_guard guard(lock_);
        if (answers_.empty()) {
            const QString op = request.path.mid(QString(runPrefix).size());
            const QString text = madeAnswer(op, QJsonDocument::fromJson(request.body).object());
            if (request.query.queryItemValue("stream") != "true") return plain(text);
            // Streamed a few words at a time, as the service writes.
            QStringList pieces;
            const QStringList parts = text.split(' ');
            for (qsizetype i = 0; i < parts.size(); i += 3) pieces << parts.mid(i, 3).join(' ') + (i + 3 < parts.size() ? " " : "");
            return stream(pieces, 30);
        }
        auto reply = answers_.front();
        if (answers_.size() > 1) answers_.pop_front();
        return reply;
    });
}

ZidozerivBackend::~ZidozerivBackend() { backend_.dropRoutes(runPrefix); }

QByteArray ZidozerivBackend::defaultOperations() {
    return R"({"ops": [["summarize", {"label": "Summarize", "icon": "https://icons.velmora.test/summarize.png"}],)"
           R"( ["explain", {"label": "Explain", "icon": "https://icons.velmora.test/explain.png"}],)"
           R"( ["fix_grammar", {"label": "Fix spelling and grammar", "icon": "https://icons.velmora.test/fix_grammar.png"}]]})";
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

QString ZidozerivBackend::madeAnswer(const QString& pathOp, const QJsonObject& body) {
    const QString op = body["op"].isString() ? body["op"].toString() : pathOp;
    const QJsonObject vars = body["vars"].toObject();
    const QString content = vars["content"].toString().trimmed();
    if (op == "custom") {
        const QString prompt = vars["prompt"].toString().simplified();
        if (prompt.isEmpty()) return "Type what to write after the \"##\", and I will draft it.";
        QStringList named;
        for (const auto& r : vars["references"].toArray()) {
            const QString name = r.toObject()["name"].toString();
            if (!name.isEmpty()) named << "**" + name + "**";
        }
        QString draft = "Here is a draft for “" + prompt + "”:\n\n" + words::mended(prompt);
        if (!named.isEmpty()) draft += " It draws on " + named.join(", ") + ".";
        return draft;
    }
    if (content.isEmpty()) return "There is no text to work on: select some and try again.";
    if (op == "summarize") {
        QStringList lines;
        for (const QString& sentence : words::keySentences(content, 3)) lines << "• " + sentence;
        return lines.join('\n');
    }
    if (op == "explain") {
        const QStringList key = words::keySentences(content, 1);
        const QStringList about = words::topics(content, 3);
        QString text = "“" + words::opening(content, 12) + "” is about " + (about.isEmpty() ? QString("very little") : about.join(", ")) + ".";
        if (!key.isEmpty()) text += " In short: " + key.front();
        return text;
    }
    if (op == "fix_grammar") return words::mended(content);
    return words::opening(content, 40);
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
