#include "support/FakeGoogle.h"

#include <QCryptographicHash>
#include <QTcpSocket>

namespace velmora::test {

namespace {

QUrlQuery formOf(const QByteArray& body) {
    // Form bodies encode a space as "+".
    QByteArray text = body;
    text.replace('+', "%20");
    return QUrlQuery(QString::fromLatin1(text));
}

QString value(const QUrlQuery& query, const char* name) { return query.queryItemValue(name, QUrl::FullyDecoded); }

} // namespace

FakeGoogle::FakeGoogle(FakeBackend& server)
    : server_(server), scope_(std::string(calendarScope) + " " + emailScope) {
    server_.on("GET", "/o/oauth2/v2/auth", [this](const FakeBackend::Request& r) { return authorize(r); });
    server_.on("POST", "/token", [this](const FakeBackend::Request& r) { return token(r); });
}

FakeGoogle::~FakeGoogle() {
    server_.dropRoutes("/o/oauth2/v2/auth");
    server_.dropRoutes("/token");
}

QUrl FakeGoogle::authorizationEndpoint() const { return QUrl(server_.baseUrl() + "/o/oauth2/v2/auth"); }
QUrl FakeGoogle::tokenEndpoint() const { return QUrl(server_.baseUrl() + "/token"); }

std::string FakeGoogle::yaml() const {
    return std::string("gcal_sync:\n") + "  client_id: " + clientId + "\n  client_secret: \"" + clientSecret + "\"\n" +
           "  authorization_endpoint: " + authorizationEndpoint().toString().toStdString() + "\n" +
           "  token_endpoint: " + tokenEndpoint().toString().toStdString() + "\n";
}

void FakeGoogle::denyConsent() {
    std::lock_guard guard(lock_);
    deny_ = true;
}

void FakeGoogle::setGrantedScope(std::string scope) {
    std::lock_guard guard(lock_);
    scope_ = std::move(scope);
}

void FakeGoogle::setNextTokenReply(FakeBackend::Reply reply) {
    std::lock_guard guard(lock_);
    nextTokenReply_ = std::move(reply);
}

std::vector<QUrlQuery> FakeGoogle::authorizations() const {
    std::lock_guard guard(lock_);
    return authorizations_;
}

int FakeGoogle::exchanges() const {
    std::lock_guard guard(lock_);
    return exchanges_;
}

int FakeGoogle::issued() const {
    std::lock_guard guard(lock_);
    return issued_;
}

std::vector<std::string> FakeGoogle::secrets() const {
    std::lock_guard guard(lock_);
    return secrets_;
}

FakeBackend::Reply FakeGoogle::authorize(const FakeBackend::Request& request) {
    std::lock_guard guard(lock_);
    const QUrlQuery& q = request.query;
    authorizations_.push_back(q);
    const QString redirect = value(q, "redirect_uri");
    if (value(q, "client_id") != clientId || value(q, "response_type") != "code" || redirect.isEmpty() ||
        value(q, "code_challenge_method") != "S256" || value(q, "code_challenge").isEmpty() ||
        value(q, "state").isEmpty()) {
        return FakeBackend::Reply::text(400, "Error 400: invalid_request");
    }
    QUrlQuery answer;
    answer.addQueryItem("state", value(q, "state"));
    if (deny_) {
        answer.addQueryItem("error", "access_denied");
    } else {
        const std::string code = "4/code-" + std::to_string(++counter_);
        codes_[code] = Grant{value(q, "code_challenge").toStdString(), redirect.toStdString()};
        answer.addQueryItem("code", QString::fromStdString(code));
        answer.addQueryItem("scope", QString::fromStdString(scope_));
    }
    QUrl target(redirect);
    target.setQuery(answer);
    return FakeBackend::Reply::redirect(302, target.toString(QUrl::FullyEncoded));
}

FakeBackend::Reply FakeGoogle::token(const FakeBackend::Request& request) {
    std::lock_guard guard(lock_);
    ++exchanges_;
    if (nextTokenReply_) {
        auto reply = std::move(*nextTokenReply_);
        nextTokenReply_.reset();
        return reply;
    }
    const QUrlQuery form = formOf(request.body);
    const auto bad = [](const char* error) {
        return FakeBackend::Reply::json(400, QByteArray("{\"error\":\"") + error + "\"}");
    };
    if (value(form, "grant_type") != "authorization_code") return bad("unsupported_grant_type");
    if (value(form, "client_id") != clientId || value(form, "client_secret") != clientSecret) return bad("invalid_client");
    const auto it = codes_.find(value(form, "code").toStdString());
    if (it == codes_.end() || it->second.used) return bad("invalid_grant");
    it->second.used = true;
    if (value(form, "redirect_uri").toStdString() != it->second.redirectURI) return bad("redirect_uri_mismatch");
    const QByteArray digest = QCryptographicHash::hash(value(form, "code_verifier").toUtf8(), QCryptographicHash::Sha256);
    if (digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString() !=
        it->second.challenge) {
        return bad("invalid_grant");
    }
    ++issued_;
    const std::string access = "ya29.access-" + std::to_string(issued_);
    const std::string refresh = "1//refresh-" + std::to_string(issued_);
    secrets_.push_back(access);
    secrets_.push_back(refresh);
    const std::string body = "{\"access_token\":\"" + access + "\",\"expires_in\":3599,\"refresh_token\":\"" + refresh +
                             "\",\"scope\":\"" + scope_ + "\",\"token_type\":\"Bearer\",\"id_token\":\"eyJ.id-" +
                             std::to_string(issued_) + "\"}";
    return FakeBackend::Reply::json(200, QByteArray::fromStdString(body));
}

std::vector<BrowserHop> visit(const QUrl& start, int maxHops) {
    std::vector<BrowserHop> hops;
    QUrl url = start;
    for (int i = 0; i < maxHops; ++i) {
        BrowserHop hop{url, 0, {}};
        const bool local = url.scheme() == "http" && url.host() == "127.0.0.1";
        if (!local) break;
        QTcpSocket socket;
        socket.connectToHost(url.host(), quint16(url.port(80)));
        if (!socket.waitForConnected(10000)) {
            hops.push_back(hop);
            break;
        }
        const QByteArray target = url.path(QUrl::FullyEncoded).toLatin1() +
                                  (url.hasQuery() ? "?" + url.query(QUrl::FullyEncoded).toLatin1() : QByteArray());
        socket.write("GET " + target + " HTTP/1.1\r\nHost: " + url.host().toLatin1() + ":" +
                     QByteArray::number(url.port(80)) + "\r\nUser-Agent: Mozilla/5.0\r\nAccept: text/html\r\n"
                                                        "Connection: close\r\n\r\n");
        socket.waitForBytesWritten(10000);
        QByteArray all;
        while (!all.contains("\r\n\r\n") && socket.waitForReadyRead(10000)) all += socket.readAll();
        const qsizetype end = all.indexOf("\r\n\r\n");
        if (end < 0) {
            hops.push_back(hop);
            break;
        }
        const auto lines = all.left(end).split('\n');
        hop.status = lines.value(0).split(' ').value(1).toInt();
        for (const QByteArray& line : lines) {
            if (line.toLower().startsWith("location:")) hop.location = QUrl::fromEncoded(line.mid(9).trimmed());
        }
        hops.push_back(hop);
        if (hop.status < 300 || hop.status >= 400 || hop.location.isEmpty()) break;
        url = url.resolved(hop.location);
    }
    return hops;
}

} // namespace velmora::test
