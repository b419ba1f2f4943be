// What hostile answers of the backend cost the program, through the code the
// views use: a 1 GiB answer to the thread list, a 1 GiB transcript and a
// 1 GiB screenshot; a memory page of 300,000 items where 50 were asked for;
// and the wait of the meeting and the thread list while six answers drip one
// byte every 20 s. Run one at a time for its peak:
//   bench_ui_answer_bounds --benchmark_filter=BM_ThreadList1GiB
// Counters: peak_MiB (the process's peak resident size), seconds (until the
// view's model had its answer or its error).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <future>

#include <QJsonDocument>
#include <QJsonObject>

#include "QtBench.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/meetings/MeetingViewModel.h"
#include "Velmora/memory/MemoryViewModel.h"
#include "Velmora/permissions/LearnVelmoraManager.h"
#include "Velmora/ui/controls/VelmoraAsyncImage.h"
#include "support/CaptureEnvironment.h"
#include "support/MainQueue.h"
#include "support/MeetingBackend.h"
#include "support/MemoryBackend.h"

namespace {

using namespace velmora;
using namespace velmora::app;
using velmora::test::FakeBackend;
using Clock = std::chrono::steady_clock;

constexpr qint64 GiB = 1LL << 30;
constexpr qint64 pieceSize = 64 * 1024;

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// A JSON object of about 1 GiB: one long text member. Unannounced: no
// length in the headers, the body ends as the connection closes.
FakeBackend::Reply gigabyteObject(bool announced = true, QByteArray contentType = "application/json") {
    auto reply = FakeBackend::Reply::generated(R"({"threads": [], "messages": [], "pad": ")", QByteArray(pieceSize, 'x'), GiB / pieceSize,
                                               R"("})", contentType);
    if (!announced) reply.headers.removeIf([](const auto& h) { return h.first == "Content-Length"; });
    return reply;
}

void report(benchmark::State& state, Clock::time_point start) {
    state.counters["seconds"] = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["peak_MiB"] = peakMiB();
}

void BM_ThreadList1GiB(benchmark::State& state) {
    bench::application("bench_ui_answer_bounds");
    zudevoz::test::CaptureEnvironment env;
    env.cloud.backend.on("GET", "/v1/thread", gigabyteObject(state.range(0)));
    AskVelmoraThreadManager manager(false);
    for (auto _ : state) {
        const auto start = Clock::now();
        manager.getThreads(std::nullopt, false);
        velmora::test::drainMainQueue([&] { return manager.partialsLoading.value().finishedLoading(); }, std::chrono::minutes(10));
        report(state, start);
        state.SetLabel(manager.partialsLoading.value().is<AskVelmoraThreadManager::LoadingState::Error>() ? "error state" : "loaded");
    }
}
BENCHMARK(BM_ThreadList1GiB)->ArgName("announced")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

void BM_Transcript1GiB(benchmark::State& state) {
    bench::application("bench_ui_answer_bounds");
    zudevoz::test::CaptureEnvironment env;
    velmora::test::MeetingBackend meetings(env.cloud.backend);
    velmora::test::MeetingBackend::Meeting m;
    m.id = "m1";
    m.transcript = std::vector<velmora::test::MeetingBackend::Message>{{"Speaker_A", 0, 4, "Hello."}};
    meetings.add(m);
    env.cloud.backend.on("GET", "/v1/blob/m1-source", gigabyteObject(state.range(0)));
    LearnVelmoraManager learn;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto model = MeetingViewModel::make("m1", learn);
        velmora::test::drainMainQueue([&] { return model->source.value().finishedLoading(); }, std::chrono::minutes(10));
        report(state, start);
        state.SetLabel(model->source.value().is<MeetingViewModel::SourceState::Error>() ? "error state" : "loaded");
    }
}
BENCHMARK(BM_Transcript1GiB)->ArgName("announced")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

void BM_Screenshot1GiB(benchmark::State& state) {
    bench::application("bench_ui_answer_bounds");
    zudevoz::test::CaptureEnvironment env;
    env.cloud.backend.on("GET", "/v1/blob/shot", gigabyteObject(state.range(0), "image/jpeg"));
    for (auto _ : state) {
        const auto start = Clock::now();
        std::promise<bool> done;
        ImageDownloadManager::shared().downloadImage("shot", false, [&](auto result) { done.set_value(result.has_value()); });
        const bool decoded = done.get_future().get();
        report(state, start);
        state.SetLabel(decoded ? "decoded" : "refused");
    }
}
BENCHMARK(BM_Screenshot1GiB)->ArgName("announced")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

void BM_MemoryPage300000Items(benchmark::State& state) {
    bench::application("bench_ui_answer_bounds");
    zudevoz::test::CaptureEnvironment env;
    // Whole results (75 MB), or the smallest items (4 MB, within the page's limit).
    const bool whole = state.range(0);
    auto itemText = [whole](int i) -> QByteArray {
        if (!whole) return R"({"item": {}})";
        velmora::test::MemoryBackend::Item item{.id = "i" + std::to_string(i), .title = "Item " + std::to_string(i)};
        return QJsonDocument(QJsonObject{{"item", QJsonObject{{"data", velmora::test::MemoryBackend::data(item)}}}}).toJson(QJsonDocument::Compact);
    };
    env.cloud.backend.on("GET", "/v1/brief/memory",
                         FakeBackend::Reply::generated(R"({"hits": {"items": [)", itemText(0) + ",", 299999,
                                                       itemText(1) + R"(], "search_until": [1, 2]}})"));
    for (auto _ : state) {
        const auto start = Clock::now();
        MemoryViewModel all(MemoryNavigationViewModel::Page::all, false);
        velmora::test::drainMainQueue([&] {
            return !env.cloud.backend.requests("/v1/brief/memory").empty() && all.resultsLoadingState.value().finishedLoading();
        }, std::chrono::minutes(10));
        report(state, start);
        state.counters["results"] = static_cast<double>(all.results.value().size());
        state.SetLabel(all.resultsLoadingState.value().is<MemoryViewModel::LoadingState::Error>() ? "error state" : "loaded");
    }
}
BENCHMARK(BM_MemoryPage300000Items)->ArgName("whole")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

// Six calls nobody watches drip one byte every 20 s; then the meeting page
// and the thread list ask theirs. Gives up after 200 s.
void BM_DrippingAnswers(benchmark::State& state) {
    bench::application("bench_ui_answer_bounds");
    zudevoz::test::CaptureEnvironment env;
    env.cloud.backend.on("GET", "/v1/feature_access", FakeBackend::Reply::dripping(20000));
    env.cloud.backend.on("GET", "/v1/meeting/m1", FakeBackend::Reply::json(200, R"({"meeting": {}})"));
    env.cloud.backend.on("GET", "/v1/thread", FakeBackend::Reply::json(200, R"({"threads": [], "links": {}})"));
    std::vector<Cancellable> drips;
    for (int i = 0; i < 6; ++i) drips.push_back(Cloud::getFeatureAccess().callAsync([](auto) {}));
    env.cloud.backend.waitForRequests(4);
    for (auto _ : state) {
        const auto start = Clock::now();
        std::promise<void> meeting, threads;
        auto a = Cloud::getMeeting("m1").callAsync([&](auto) { meeting.set_value(); });
        auto b = Cloud::getThreads().callAsync([&](auto) { threads.set_value(); });
        const bool answered = meeting.get_future().wait_for(std::chrono::seconds(200)) == std::future_status::ready &&
                              threads.get_future().wait_until(start + std::chrono::seconds(200)) == std::future_status::ready;
        report(state, start);
        state.SetLabel(answered ? "answered" : "still waiting after 200 s");
    }
    drips.clear();
}
BENCHMARK(BM_DrippingAnswers)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
