// The local server under a 1 KB JSON POST on one keep-alive connection and on
// eight, beside a minimal QTcpServer responder measured in the same run as the
// ceiling of what the machine's loopback and Qt's sockets allow.
#include <QCoreApplication>
#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "VelmoraKit/cloud/ApiServer.h"

namespace {

int argc = 1;
char name[] = "bench_local_server";
char* argv[] = {name, nullptr};
QCoreApplication* app = new QCoreApplication(argc, argv);

class BenchServer : public velmora::ApiServer {
public:
    BenchServer() : ApiServer(std::uint16_t(0), "bench") {}

protected:
    void registerPaths() override {
        registerJson(HttpMethod::POST, "/dot", [](const velmora::JSON& body) {
            return ApiResult::success(velmora::JSON::makeDictionary({{"ok", velmora::JSON(body.count() > 0)}}));
        });
    }
};

// Answers every complete request with a fixed small JSON body; nothing else.
class MinimalResponder {
public:
    MinimalResponder() {
        anchor_ = new QObject;
        anchor_->moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            anchor_,
            [this] {
                server_ = new QTcpServer(anchor_);
                server_->listen(QHostAddress::LocalHost, 0);
                port_ = server_->serverPort();
                QObject::connect(server_, &QTcpServer::newConnection, server_, [this] {
                    while (QTcpSocket* s = server_->nextPendingConnection()) {
                        auto* buffer = new QByteArray;
                        QObject::connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
                            delete buffer;
                            s->deleteLater();
                        });
                        QObject::connect(s, &QTcpSocket::readyRead, s, [s, buffer] {
                            *buffer += s->readAll();
                            for (;;) {
                                const qsizetype end = buffer->indexOf("\r\n\r\n");
                                if (end < 0) return;
                                qsizetype length = 0;
                                const qsizetype at = buffer->indexOf("Content-Length: ");
                                if (at >= 0 && at < end) length = buffer->mid(at + 16, buffer->indexOf("\r\n", at) - at - 16).toLongLong();
                                if (buffer->size() < end + 4 + length) return;
                                buffer->remove(0, end + 4 + length);
                                s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{\"ok\":true}");
                            }
                        });
                    }
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~MinimalResponder() {
        QMetaObject::invokeMethod(anchor_, [this] { delete anchor_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    quint16 port() const { return port_; }

private:
    QThread thread_;
    QObject* anchor_ = nullptr;
    QTcpServer* server_ = nullptr;
    quint16 port_ = 0;
};

QByteArray requestBytes(quint16 port) {
    QByteArray body = R"({"app":"Mail","windowId":"w1","text":")";
    body += QByteArray(1024 - body.size() - 2, 'x');
    body += "\"}";
    return "POST /dot HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// One client: `count` requests in turn on one connection; latencies in microseconds.
std::vector<double> client(quint16 port, int count) {
    std::vector<double> latencies;
    latencies.reserve(static_cast<std::size_t>(count));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000)) return latencies;
    const QByteArray request = requestBytes(port);
    QByteArray buffer;
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        socket.write(request);
        socket.flush();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end >= 0) {
                const qsizetype at = buffer.toLower().indexOf("content-length: ");
                const qsizetype length = at >= 0 ? buffer.mid(at + 16, buffer.indexOf("\r\n", at) - at - 16).toLongLong() : 0;
                if (buffer.size() >= end + 4 + length) {
                    buffer.remove(0, end + 4 + length);
                    break;
                }
            }
            if (!socket.waitForReadyRead(5000)) return latencies;
            buffer += socket.readAll();
        }
        latencies.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    return latencies;
}

void run(benchmark::State& state, quint16 port) {
    const int connections = static_cast<int>(state.range(0));
    const int perConnection = 4000 / connections;
    std::vector<double> all;
    double seconds = 0;
    for (auto _ : state) {
        std::vector<std::vector<double>> results(static_cast<std::size_t>(connections));
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int c = 0; c < connections; ++c) {
            threads.emplace_back([&, c] { results[static_cast<std::size_t>(c)] = client(port, perConnection); });
        }
        for (auto& t : threads) t.join();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        for (auto& r : results) all.insert(all.end(), r.begin(), r.end());
    }
    std::sort(all.begin(), all.end());
    state.counters["req_per_s"] = static_cast<double>(all.size()) / seconds;
    state.counters["p50_us"] = all.empty() ? 0 : all[all.size() / 2];
    state.counters["p99_us"] = all.empty() ? 0 : all[std::min(all.size() - 1, all.size() * 99 / 100)];
    state.counters["requests"] = static_cast<double>(all.size());
}

} // namespace

static void BM_LocalServer_ApiServer(benchmark::State& state) {
    static BenchServer* server = [] {
        auto* s = new BenchServer;
        s->start();
        return s;
    }();
    run(state, server->port());
}
BENCHMARK(BM_LocalServer_ApiServer)->Arg(1)->Arg(8)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

static void BM_LocalServer_MinimalResponder(benchmark::State& state) {
    static MinimalResponder* responder = new MinimalResponder;
    run(state, responder->port());
}
BENCHMARK(BM_LocalServer_MinimalResponder)->Arg(1)->Arg(8)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
