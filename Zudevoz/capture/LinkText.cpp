#include "Zudevoz/capture/LinkText.h"

namespace zudevoz {

namespace {

constexpr std::string_view kMailPrefix = "message://%3c";
constexpr std::string_view kMailSuffix = "%3e";

bool isMailMessageLink(const QUrl& url) {
    if (url.scheme() != "message" || !url.authority().isEmpty()) return false;
    const QString path = url.path();
    return path.size() > 2 && path.startsWith('<') && path.endsWith('>');
}

} // namespace

std::optional<QUrl> mailMessageLink(std::string_view messageId) {
    if (messageId.empty() || messageId.find_first_of(" \t\r\n<>\"") != std::string_view::npos) return std::nullopt;
    QUrl url;
    url.setScheme("message");
    url.setPath("<" + QString::fromUtf8(messageId.data(), qsizetype(messageId.size())) + ">", QUrl::DecodedMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

std::string linkText(const QUrl& url) {
    if (isMailMessageLink(url)) {
        const QString encoded = url.path(QUrl::FullyEncoded);
        // "%3C<id>%3E": the id between the two escapes, as encoded.
        return std::string(kMailPrefix) + encoded.mid(3, encoded.size() - 6).toStdString() + std::string(kMailSuffix);
    }
    return url.toString(QUrl::FullyEncoded).toStdString();
}

QUrl linkFromText(std::string_view text) {
    const QString whole = QString::fromUtf8(text.data(), qsizetype(text.size()));
    QUrl url(whole, QUrl::StrictMode);
    if (url.isValid()) return url;
    const auto lower = whole.left(qsizetype(kMailPrefix.size())).toLower().toStdString();
    if (lower == kMailPrefix && whole.size() > qsizetype(kMailPrefix.size() + kMailSuffix.size()) &&
        whole.right(3).toLower().toStdString() == kMailSuffix) {
        QUrl mail("message:" + whole.mid(qsizetype(std::string_view("message://").size())), QUrl::StrictMode);
        if (isMailMessageLink(mail)) return mail;
    }
    return url;
}

} // namespace zudevoz
