#include "VelmoraKit/core/URLHelpers.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>

#include <QFileInfo>
#include <QMimeDatabase>

#include "VelmoraKit/core/Log.h"

namespace velmora {
namespace {

struct FileAttributes {
    std::uint64_t size = 0;
    QDateTime modificationDate;
};

std::string pathOf(const QUrl& url) { return url.path().toStdString(); }

std::optional<FileAttributes> fileAttributes(const QUrl& url) {
    const std::string path = pathOf(url);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const std::error_code error(errno, std::generic_category());
        Log::errorFormat("Couldn't get file attributes for %@: %@", path, error.message());
        return std::nullopt;
    }
    return FileAttributes{static_cast<std::uint64_t>(st.st_size), QFileInfo(url.path()).lastModified()};
}

// The extension of the last path component, ignoring trailing slashes.
QString pathExtension(const QUrl& url) {
    QString path = url.path();
    while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const auto dot = name.lastIndexOf(u'.');
    if (dot <= 0) return {};
    return name.mid(dot + 1);
}

} // namespace

std::uint64_t fileSize(const QUrl& url) {
    auto attributes = fileAttributes(url);
    return attributes ? attributes->size : 0;
}

double fileSizeAsMegabytes(const QUrl& url) { return static_cast<double>(fileSize(url)) / 1024.0 / 1024.0; }

std::optional<QDateTime> lastModified(const QUrl& url) {
    auto attributes = fileAttributes(url);
    if (!attributes || !attributes->modificationDate.isValid()) return std::nullopt;
    return attributes->modificationDate;
}

bool isDirectory(const QUrl& url) {
    if (!url.isLocalFile()) return false;
    std::error_code ec;
    return std::filesystem::is_directory(url.toLocalFile().toStdString(), ec);
}

std::int64_t numberOfFilesInDirectory(const QUrl& url) {
    std::error_code ec;
    std::filesystem::directory_iterator it(url.path().toStdString(), ec);
    if (ec) return 0;
    std::int64_t count = 0;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return 0;
        ++count;
    }
    return count;
}

bool isValid(const QUrl& url) {
    const QString path = url.path();
    qsizetype begin = 0, end = path.size();
    while (begin < end && (path[begin] == u' ' || path[begin] == u'\t')) ++begin;
    while (end > begin && (path[end - 1] == u' ' || path[end - 1] == u'\t')) --end;
    return end > begin;
}

bool representsBundle(const QUrl& url) { return pathExtension(url) == u"app"; }

bool isWebURL(const QUrl& url) { return !isDirectory(url) && !url.isLocalFile(); }

std::optional<std::pair<std::string, std::string>> normalizedHostAndPath(const QUrl& url) {
    QUrl working = url;
    if (url.scheme().isEmpty()) {
        working = QUrl(QStringLiteral("http://") + url.toString(QUrl::FullyEncoded), QUrl::StrictMode);
        if (!working.isValid()) return std::nullopt;
    }
    // ASCII-compatible form: a host typed in Unicode and in punycode agree.
    QString host = working.host(QUrl::EncodeUnicode);
    if (isDirectory(url) || url.isLocalFile()) {
        // host as it is, possibly ""
    } else {
        if (host.isEmpty()) return std::nullopt;
        host = host.toLower();
        // "example.com." names the same host as "example.com".
        while (host.endsWith(u'.')) host.chop(1);
        if (host.startsWith(u"www.")) host.remove(0, 4);
    }
    QString path = working.path();
    // The path as a file system path reads it, then without its trailing "/".
    if (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    if (path.endsWith(u'/')) path.chop(1);
    return std::pair{host.toStdString(), path.toStdString()};
}

std::string mimeType(const QUrl& url) {
    static constexpr const char* fallback = "application/octet-stream";
    const QString extension = pathExtension(url);
    if (extension.isEmpty()) return fallback;
    const auto types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("file.") + extension);
    for (const auto& type : types) {
        if (type.isValid() && !type.name().startsWith(u"inode/")) return type.name().toStdString();
    }
    return fallback;
}

} // namespace velmora
