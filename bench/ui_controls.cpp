// Controls at the sizes they meet: measuring a long Markdown answer (the text
// view re-measures on every change), and the blob picture cache filled with
// far more pictures than it keeps.
#include <memory>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <benchmark/benchmark.h>

#include "QtBench.h"

#include "Velmora/ui/controls/VelmoraAsyncImage.h"
#include "Velmora/ui/controls/VmTextView.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "support/CloudTestSupport.h"
#include "support/MainQueue.h"

namespace {

using namespace velmora;
using namespace velmora::app;

QApplication& app() { return velmora::bench::application("bench_ui_controls"); }

QString answer(int lines) {
    QString text;
    for (int i = 0; i < lines; ++i) {
        if (i % 10 == 0) {
            text += QStringLiteral("\n");
            continue;
        }
        text += QStringLiteral("Point %1: the **budget** for *next quarter* is in [the plan](https://example.com/p/%1) "
                               "and `rev-%1` holds the numbers we agreed on last week.\n")
                    .arg(i);
    }
    return text;
}

// A first measurement of the whole answer in a fresh view.
void BM_MarkdownMeasureCold(benchmark::State& state) {
    app();
    const QString text = answer(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        VmTextView view(QString(), 560, style::font("MatterSQTrial-Regular", 15), style::color("dark-body"), 4, {});
        benchmark::DoNotOptimize(view.measureHeight(text));
    }
    state.counters["lines"] = double(state.range(0));
}
BENCHMARK(BM_MarkdownMeasureCold)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

// A streamed answer: each change adds one line to what was measured before.
void BM_MarkdownMeasureStreaming(benchmark::State& state) {
    app();
    const QString text = answer(static_cast<int>(state.range(0)));
    VmTextView view(QString(), 560, style::font("MatterSQTrial-Regular", 15), style::color("dark-body"), 4, {});
    benchmark::DoNotOptimize(view.measureHeight(text));
    int extra = 0;
    for (auto _ : state) {
        const QString next = text + QStringLiteral("One more streamed line %1 with **bold** text.").arg(extra++);
        benchmark::DoNotOptimize(view.measureHeight(next));
    }
    state.counters["lines"] = double(state.range(0));
}
BENCHMARK(BM_MarkdownMeasureStreaming)->Arg(500)->Unit(benchmark::kMillisecond);

QByteArray png(int side, int seed) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv(seed % 360, 180, 200));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// Pictures of 512 by 512 (1 MiB decoded each), many more than the cache keeps.
void BM_BlobCacheFill(benchmark::State& state) {
    app();
    test::CloudEnvironment env;
    env.auth->signIn();
    const int count = static_cast<int>(state.range(0));
    const QByteArray body = png(512, 7);
    env.backend.on("GET", "/v1/blob/bench", test::FakeBackend::Reply::text(200, body, "image/png"));
    for (int i = 0; i < count; ++i) {
        env.backend.on("GET", QStringLiteral("/v1/blob/bench-%1").arg(i), test::FakeBackend::Reply::text(200, body, "image/png"));
    }
    auto& manager = ImageDownloadManager::shared();
    for (auto _ : state) {
        manager.clear();
        int done = 0;
        for (int i = 0; i < count; ++i) {
            manager.downloadImage(QStringLiteral("bench-%1").arg(i).toStdString(), false,
                                  [&done](auto) { DispatchQueue::main().async([&done] { ++done; }); });
        }
        test::drainMainQueue([&] { return done == count; }, std::chrono::minutes(5));
    }
    state.counters["pictures"] = count;
    state.counters["cached_pictures"] = double(manager.cachedCount());
    state.counters["cached_MiB"] = double(manager.cachedBytes()) / (1024.0 * 1024.0);
    state.counters["uncapped_MiB"] = double(count) * 512 * 512 * 4 / (1024.0 * 1024.0);
}
BENCHMARK(BM_BlobCacheFill)->Arg(400)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
