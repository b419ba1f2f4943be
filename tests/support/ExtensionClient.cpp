#include "support/ExtensionClient.h"

#include <QTcpSocket>
#include <QUrl>

#include "support/MainQueue.h"

namespace velmora::test {

LocalAnswer exchangeLocal(quint16 port, const QByteArray& method, const QByteArray& path, const QByteArray& body,
                          const std::vector<std::pair<QByteArray, QByteArray>>& headers,
                          const std::function<void(quint16)>& connected) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000)) return {};
    if (connected) connected(socket.localPort());
    QByteArray request = method + " " + path + " HTTP/1.1\r\nConnection: close\r\n";
    for (const auto& [n, v] : headers) request += n + ": " + v + "\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket.write(request);
    socket.waitForBytesWritten(10000);
    // Stop as soon as the head and the announced body are in.
    const auto complete = [](const QByteArray& data) {
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0) return false;
        const QByteArray head = data.left(end).toLower();
        const qsizetype at = head.indexOf("\ncontent-length:");
        if (at < 0) return false;
        const qsizetype lineEnd = head.indexOf('\n', at + 1);
        const qsizetype length = head.mid(at + 16, lineEnd < 0 ? -1 : lineEnd - at - 16).trimmed().toLongLong();
        return data.size() - (end + 4) >= length;
    };
    QByteArray all;
    while (!complete(all) && socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(30000)) all += socket.readAll();
    all += socket.readAll();
    LocalAnswer answer;
    const qsizetype split = all.indexOf("\r\n\r\n");
    if (split < 0) return answer;
    const auto lines = all.left(split).split('\n');
    answer.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) answer.headers[line.left(colon).toLower().toStdString()] = line.mid(colon + 1).trimmed().toStdString();
    }
    answer.body = all.mid(split + 4);
    return answer;
}

ExtensionClient::ExtensionClient(quint16 port, std::optional<QByteArray> origin) : port_(port), origin_(std::move(origin)) {}

LocalAnswer ExtensionClient::post(const QByteArray& path, const QByteArray& body, const std::function<void(quint16)>& connected) const {
    std::vector<std::pair<QByteArray, QByteArray>> headers{{"Host", "127.0.0.1:" + QByteArray::number(port_)},
                                                           {"Content-Type", "application/json"}};
    if (origin_) headers.emplace_back("Origin", *origin_);
    return exchangeLocal(port_, "POST", path, body, headers, connected);
}

LocalAnswer ExtensionClient::post(const QByteArray& path, const JSON& body, const std::function<void(quint16)>& connected) const {
    return post(path, body.rawData().value_or(QByteArray()), connected);
}

std::unique_ptr<ExtensionClient::Socket> ExtensionClient::openSocket() const {
    std::unique_ptr<Socket> s(new Socket);
    s->socket_ = std::make_unique<QWebSocket>(origin_ ? QString::fromUtf8(*origin_) : QString());
    Socket* raw = s.get();
    QObject::connect(raw->socket_.get(), &QWebSocket::connected, [raw] { raw->open_ = true; });
    QObject::connect(raw->socket_.get(), &QWebSocket::disconnected, [raw] { raw->closed_ = true; });
    QObject::connect(raw->socket_.get(), &QWebSocket::textMessageReceived,
                     [raw](const QString& text) { raw->messages_.push_back(text.toStdString()); });
    raw->socket_->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/message").arg(port_)));
    return s;
}

bool ExtensionClient::Socket::waitUntilOpen(std::chrono::milliseconds timeout) {
    drainMainQueue([this] { return open_ || closed_; }, timeout);
    return open_ && !closed_;
}

bool ExtensionClient::Socket::waitForMessages(std::size_t count, std::chrono::milliseconds timeout) {
    return drainMainQueue([&] { return messages_.size() >= count; }, timeout);
}

void ExtensionClient::Socket::close() {
    socket_->close();
    drainMainQueue([this] { return closed_; }, std::chrono::seconds(10));
}

} // namespace velmora::test
