#pragma once
// The backend's text operations on a FakeBackend:
//   GET  /v1/zidozeriv/supported?type=highlight   the operations ({"ops": [...]})
//   POST /v1/zidozeriv/<op>                       the next scripted answer, or (until
//                                                 answers are scripted) one made from
//                                                 the text sent: "zidozeriv" events
//                                                 (with ?stream=true) or one reply
//
//   ZidozerivBackend ops(backend);
//   ops.setAnswers({ZidozerivBackend::stream({"Hel", "lo"}, 20)});
//   ... ops.runs() lists the POSTs with their bodies.
#include <deque>
#include <mutex>
#include <vector>

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

#include "support/FakeBackend.h"

namespace velmora::test {

class ZidozerivBackend {
public:
    explicit ZidozerivBackend(FakeBackend& backend);
    ~ZidozerivBackend();
    ZidozerivBackend(const ZidozerivBackend&) = delete;
    ZidozerivBackend& operator=(const ZidozerivBackend&) = delete;

    // The answer of the operations list; three operations at first.
    void setOperations(FakeBackend::Reply reply);
    static QByteArray defaultOperations();
    // The answers of the next runs, one per POST; the last one repeats.
    void setAnswers(std::vector<FakeBackend::Reply> replies);
    // The text the stack answers a run with when no answers are scripted,
    // made from what the run sends: a summary of the content, an
    // explanation of it, the content with its faults mended, or a draft
    // from the prompt typed after "##" (and the items it names).
    static QString madeAnswer(const QString& op, const QJsonObject& body);

    // "zidozeriv" events whose "content" members are the pieces.
    static FakeBackend::Reply stream(const QStringList& pieces, int gapMs = 0, int status = 200);
    // The pieces, then the connection stays open.
    static FakeBackend::Reply held(const QStringList& pieces);
    // The whole answer in one reply {"content": ...}.
    static FakeBackend::Reply plain(const QString& content);
    static QByteArray event(const QJsonObject& data);

    std::vector<FakeBackend::Request> runs() const;
    std::vector<FakeBackend::Request> operationRequests() const;
    // The JSON body of the n-th run.
    QJsonObject body(std::size_t n) const;

private:
    FakeBackend& backend_;
    mutable std::mutex lock_;
    std::deque<FakeBackend::Reply> answers_;
    FakeBackend::Reply operations_;
};

} // namespace velmora::test
