#include "Zudevoz/capture/Storage.h"

#include <mutex>
#include <system_error>

#include "VelmoraKit/core/VelmoraError.h"
#include "VelmoraKit/system/Persister.h"
#include "VelmoraKit/system/System.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include "Zudevoz/capture/Session.h"

namespace zudevoz::storage {

using velmora::Persister;

namespace {
std::mutex gLock;
std::optional<std::filesystem::path> gBlobsOverride;
bool gOverridden = false;

std::filesystem::path pathOf(const QUrl& url) { return url.toLocalFile().toStdString(); }
QUrl urlOf(const std::filesystem::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }
} // namespace

bool isSignedIn() { return session::isSignedIn(); }

void setBlobsDirectoryForTesting(std::optional<std::filesystem::path> dir) {
    std::lock_guard g(gLock);
    gOverridden = dir.has_value();
    gBlobsOverride = std::move(dir);
}

std::optional<std::filesystem::path> blobsDirectory() {
    {
        std::lock_guard g(gLock);
        if (gOverridden) return gBlobsOverride;
    }
    return velmora::System::blobsDirectory();
}

std::optional<QUrl> newBlobURL(const std::string& extension) {
    auto dir = blobsDirectory();
    if (!dir) return std::nullopt;
    return urlOf(*dir / (velmora::VelmoraKit::Util::generateBase62(12) + extension));
}

std::optional<QUrl> write(const std::string& text, const QUrl& url) {
    auto written = Persister::write(text, pathOf(url));
    if (!written) return std::nullopt;
    return urlOf(*written);
}

void remove(const std::optional<QUrl>& url,
            std::function<void(const std::optional<QUrl>&, const std::optional<std::string>&)> completion) {
    std::optional<std::filesystem::path> path;
    if (url) path = pathOf(*url);
    Persister::remove(path, [completion = std::move(completion)](std::optional<std::filesystem::path> removed,
                                                                std::optional<velmora::VelmoraError> error) {
        if (!completion) return;
        std::optional<QUrl> u;
        if (removed) u = urlOf(*removed);
        std::optional<std::string> why;
        // A file already gone is not a failure worth reporting.
        static const std::string gone = std::make_error_code(std::errc::no_such_file_or_directory).message();
        if (error) {
            auto* wrapped = std::get_if<velmora::VelmoraError::WrappedError>(&error->value());
            if (!wrapped || wrapped->err != gone) why = error->description();
        }
        completion(u, why);
    });
}

bool fileExists(const std::string& path) { return Persister::fileExists(path); }
std::uint64_t fileSize(const std::string& path) { return Persister::fileSize(path); }

} // namespace zudevoz::storage
