// Sign-in and calendar: decoding a large calendar brief with some malformed
// elements (each decoded on its own, each bad one logged), and one browser
// callback through the authentication server (gate, hand-over, redirect).
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "Velmora/signin/AuthServer.h"
#include "Velmora/signin/CalendarBrief.h"
#include "support/FakeGoogle.h"

namespace {

int argc = 1;
char name[] = "bench_signin";
char* argv[] = {name, nullptr};
QCoreApplication* app = new QCoreApplication(argc, argv);

// `count` elements, every tenth malformed in the way that costs the most (decoded up to its last field).
std::string list(int count, const std::string& good, const std::string& bad) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        if (i) out += ',';
        std::string element = i % 10 == 9 ? bad : good;
        const auto at = element.find("#");
        element.replace(at, 1, std::to_string(i));
        out += element;
    }
    return out + "]";
}

const velmora::JSON& briefAnswer() {
    static const velmora::JSON answer = velmora::JSON::parse(
        R"({"hits":{"attendees":)" +
        list(10000, R"({"id":"p#","name":"Person","snippet":"Engineer","image":"https://img.example/p.png","linkedin":"https://linkedin.example/p"})",
             R"({"id":"p#","name":"Person","snippet":"Engineer","image":"https://img.example/p.png","linkedin":""})") +
        R"(,"organizations":)" +
        list(1000, R"({"id":"o#","name":"Org","domain":"https://org.example","approximate_revenue":"10M","founded_year":1998})",
             R"({"id":"o#","name":"Org","domain":"https://org.example","approximate_revenue":"10M","founded_year":1998.5})") +
        R"(,"documents":)" +
        list(1000, R"({"id":"d#","title":"Plan","application":"Docs","icon_blob_id":"b","deep_link":"https://docs.example/d","favicon":"https://docs.example/f.ico"})",
             R"({"id":"d#","title":"Plan","application":"Docs","icon_blob_id":"b","deep_link":"https://docs.example/d","favicon":""})") +
        "}}");
    return answer;
}

void BM_CalendarBriefDecode(benchmark::State& state) {
    const auto& answer = briefAnswer();
    std::size_t kept = 0;
    for (auto _ : state) {
        const auto details = velmora::app::CalendarVelmoraViewModel::decodeBrief(answer);
        kept = details.attendees.size() + details.organizations.size() + details.documents.size();
        benchmark::DoNotOptimize(kept);
    }
    if (kept != 10800) state.SkipWithError("unexpected number of records kept");
    state.SetItemsProcessed(state.iterations() * 12000);
}
BENCHMARK(BM_CalendarBriefDecode)->Unit(benchmark::kMillisecond);

void BM_AuthServerCallback(benchmark::State& state) {
    static auto* server = [] {
        auto* s = velmora::app::AuthServer::makeForTesting().release();
        s->start();
        return s;
    }();
    const QUrl callback(QString("http://127.0.0.1:%1/gcal/oauth-callback?code=4%2Fcode&state=ABCDEFGHIJKLMNOPQRST&scope=%2")
                            .arg(server->port())
                            .arg(QString(QUrl::toPercentEncoding(QString(velmora::test::FakeGoogle::calendarScope) + " " +
                                                                 velmora::test::FakeGoogle::emailScope))));
    for (auto _ : state) {
        const auto hops = velmora::test::visit(callback, 1);
        if (hops.empty() || hops[0].status != 301) state.SkipWithError("the callback was not redirected");
    }
}
BENCHMARK(BM_AuthServerCallback)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
