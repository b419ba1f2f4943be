#include "Zudevoz/capture/Storage.h"

#include <mutex>
#include <system_error>

#include <QStandardPaths>

#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/AtomicFile.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include "Zudevoz/capture/Session.h"

namespace zudevoz::storage {

using velmora::Log;

namespace {
std::mutex gLock;
std::optional<std::filesystem::path> gBlobsOverride;

velmora::DispatchQueue& removalQueue() {
    static velmora::DispatchQueue q(".BlobRemoval");
    return q;
}
} // namespace

bool isSignedIn() { return session::isSignedIn(); }

void setBlobsDirectoryForTesting(std::optional<std::filesystem::path> dir) {
    std::lock_guard g(gLock);
    gBlobsOverride = std::move(dir);
}

std::optional<std::filesystem::path> blobsDirectory() {
    std::filesystem::path dir;
    {
        std::lock_guard g(gLock);
        if (gBlobsOverride) dir = *gBlobsOverride;
    }
    if (dir.empty()) {
        const QString root = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (root.isEmpty()) return std::nullopt;
        dir = std::filesystem::path(root.toStdString()) / "blobs";
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        Log::error(std::nullopt, [&] { return "unable to create the blobs directory: " + ec.message(); });
        return std::nullopt;
    }
    return dir;
}

std::optional<QUrl> newBlobURL(const std::string& extension) {
    auto dir = blobsDirectory();
    if (!dir) return std::nullopt;
    const auto name = velmora::VelmoraKit::Util::generateBase62(12) + extension;
    return QUrl::fromLocalFile(QString::fromStdString((*dir / name).string()));
}

std::optional<QUrl> write(const std::string& text, const QUrl& url) {
    if (!isSignedIn()) {
        Log::debug([&] { return "not writing " + url.toString().toStdString() + " while signed out"; });
        return std::nullopt;
    }
    auto written = velmora::AtomicFile::write(url.toLocalFile().toStdString(), text);
    if (!written) {
        Log::errorFormat("unable to write %@: %@", url.toString().toStdString(), written.error().message());
        return std::nullopt;
    }
    return url;
}

void remove(const std::optional<QUrl>& url,
            std::function<void(const std::optional<QUrl>&, const std::optional<std::string>&)> completion) {
    if (!isSignedIn()) return;
    if (!url) {
        if (completion) completion(std::nullopt, std::string("no file to remove"));
        return;
    }
    removalQueue().async([url = *url, completion = std::move(completion)] {
        std::error_code ec;
        std::optional<std::string> error;
        if (!std::filesystem::remove(url.toLocalFile().toStdString(), ec)) {
            // A file that is already gone is not worth a report.
            if (ec) error = ec.message();
        }
        if (completion) completion(url, error);
    });
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::uint64_t fileSize(const std::string& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        Log::errorFormat("unable to get file size of %@: %@", path, ec.message());
        return 0;
    }
    return size;
}

} // namespace zudevoz::storage
