#include "VelmoraKit/cloud/UploadRequest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <condition_variable>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/URLHelpers.h"
#include "VelmoraKit/system/AtomicFile.h"
#include "VelmoraKit/system/System.h"

namespace velmora::cloud {

namespace upload_request {
namespace {

constexpr FileId logFile{"VelmoraKit/UploadRequest"};
constexpr double transferLimit = BaseRequest::accessTokenWait + 60.0 + 10.0;

bool refusedOnThisThread(std::string_view what) {
    if (!DispatchQueue::isMainThread() && !Network::isNetworkThread()) return false;
    Log::error("syncCallOnWrongThread", [&] {
        return std::string(what) + " refused on the " + (Network::isNetworkThread() ? "network" : "main") + " thread";
    }, logFile);
    return true;
}

// Blocks until `start` hands its result to the given setter, or the limit passes.
template <class R, class Start> std::optional<R> waitFor(double seconds, Start&& start) {
    struct Wait {
        std::mutex lock;
        std::condition_variable ready;
        std::optional<R> result;
    };
    auto wait = std::make_shared<Wait>();
    start([wait](R result) {
        std::lock_guard guard(wait->lock);
        wait->result = std::move(result);
        wait->ready.notify_all();
    });
    std::unique_lock guard(wait->lock);
    wait->ready.wait_for(guard, std::chrono::duration<double>(seconds), [&] { return wait->result.has_value(); });
    return std::move(wait->result);
}

std::span<const std::byte> bytesOf(const QByteArray& data) {
    return {reinterpret_cast<const std::byte*>(data.constData()), static_cast<std::size_t>(data.size())};
}

// ---- the download cache: successful answers only, in memory and in a user-only folder ----

constexpr qint64 cacheDiskCapacity = 1000000000;

std::mutex cacheLock;
QString cacheDirectoryOverride;

QString cacheDirectory() {
    std::lock_guard guard(cacheLock);
    if (!cacheDirectoryOverride.isEmpty()) return cacheDirectoryOverride;
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/downloads");
}

QString cacheFile(const QUrl& url) {
    const QByteArray key = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex();
    return cacheDirectory() + QLatin1Char('/') + QString::fromLatin1(key);
}

// Recent answers in memory, in front of the folder; least recently used go first.
class MemoryCache {
public:
    static constexpr qint64 capacity = 2000000;

    std::optional<QByteArray> find(const QByteArray& key) {
        std::lock_guard guard(lock_);
        auto it = index_.find(key);
        if (it == index_.end()) return std::nullopt;
        entries_.splice(entries_.begin(), entries_, it->second);
        return it->second->second;
    }

    void store(const QByteArray& key, const QByteArray& bytes) {
        std::lock_guard guard(lock_);
        if (auto it = index_.find(key); it != index_.end()) {
            total_ -= it->second->second.size();
            entries_.erase(it->second);
            index_.erase(it);
        }
        if (bytes.size() > capacity) return;
        entries_.emplace_front(key, bytes);
        index_[key] = entries_.begin();
        total_ += bytes.size();
        while (total_ > capacity) {
            total_ -= entries_.back().second.size();
            index_.erase(entries_.back().first);
            entries_.pop_back();
        }
    }

    void clear() {
        std::lock_guard guard(lock_);
        entries_.clear();
        index_.clear();
        total_ = 0;
    }

private:
    std::mutex lock_;
    std::list<std::pair<QByteArray, QByteArray>> entries_; // most recent first
    std::map<QByteArray, std::list<std::pair<QByteArray, QByteArray>>::iterator> index_;
    qint64 total_ = 0;
};

MemoryCache& memoryCache() {
    static MemoryCache cache;
    return cache;
}

std::optional<QByteArray> cachedAnswer(const QUrl& url) {
    const QByteArray key = url.toEncoded();
    if (auto bytes = memoryCache().find(key)) return bytes;
    QFile file(cacheFile(url));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    memoryCache().store(key, bytes);
    return bytes;
}

void storeAnswer(const QUrl& url, const QByteArray& bytes) {
    memoryCache().store(url.toEncoded(), bytes);
    const QString dir = cacheDirectory();
    if (!QDir().mkpath(dir)) return;
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Oldest entries go first when the folder would grow past its capacity.
    std::vector<QFileInfo> entries;
    qint64 total = bytes.size();
    for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed)) {
        entries.push_back(info);
        total += info.size();
    }
    for (const QFileInfo& info : entries) {
        if (total <= cacheDiskCapacity) break;
        total -= info.size();
        QFile::remove(info.absoluteFilePath());
    }
    if (total > cacheDiskCapacity) return;
    if (auto written = AtomicFile::write(cacheFile(url).toStdString(), bytesOf(bytes)); !written) {
        Log::warn("downloadCacheWrite", [&] { return "could not keep a download: " + written.error().message(); }, logFile);
    }
}

bool usableFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

} // namespace
} // namespace upload_request

UploadRequest::UploadRequest(Endpoints endpoint, const std::string& fileName, QUrl file, std::optional<JSON> data,
                             std::optional<QueryItems> extra)
    : BaseRequest(Service::storage, Method::POST, endpoint, std::move(data)), file_(std::move(file)) {
    QueryItems items{
        {"file[filename]", fileName},
        {"file[name]", fileName},
        {"file[type]", mimeType(file_)},
    };
    if (extra) {
        for (auto& [k, v] : *extra) items.emplace(k, v); // the three file items win
    }
    params_ = std::move(items);
}

Request::Result UploadRequest::parseResponse(const TransferResult& result) {
    auto bytes = Cloud::taskResult(result);
    if (!bytes) return std::unexpected(bytes.error());
    auto parsed = JSON::fromData(std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())));
    if (!parsed || (parsed->type() != JSON::Type::dictionary && parsed->type() != JSON::Type::array)) {
        return std::unexpected(CloudError::jsonParseFailed());
    }
    return std::move(*parsed);
}

Request::Result UploadRequest::call() const {
    if (upload_request::refusedOnThisThread("file upload")) return std::unexpected(CloudError::unexpected("synchronous call on a refused thread"));
    auto request = makeURLRequest();
    if (!request) return std::unexpected(request.error());
    const QFileInfo info(file_.toLocalFile());
    if (!info.exists() || !info.isFile()) {
        Log::errorFormat(LogFormat("%@"), "The file \"" + info.fileName().toStdString() + "\" couldn't be opened because there is no such file.");
        // A local failure says nothing about the backend.
        return std::unexpected(CloudError::wrapped("no such file: " + file_.toLocalFile().toStdString()));
    }
    request->setHeader("Content-Length", QByteArray::number(info.size()));
    Transfer transfer;
    transfer.request = std::move(*request);
    transfer.session = SessionKind::upload;
    transfer.uploadFile = file_.toLocalFile();
    std::shared_ptr<TransferHandle> handle;
    auto result = upload_request::waitFor<Request::Result>(upload_request::transferLimit, [&](auto set) {
        transfer.onFinished = [set](TransferResult r) { set(parseResponse(r)); };
        handle = Network::shared().start(std::move(transfer));
    });
    if (!result) {
        handle->cancel();
        return std::unexpected(CloudError::unexpected("fileUpload not completed"));
    }
    return std::move(*result);
}

DownloadRequest::DownloadRequest(Endpoints endpoint, std::string_view id)
    : BaseRequest(Service::storage, Method::GET, endpoint), id_(id) {
    appendPathPart(id);
}

void DownloadRequest::setCacheDirectoryForTesting(const QString& directory) {
    {
        std::lock_guard guard(upload_request::cacheLock);
        upload_request::cacheDirectoryOverride = directory;
    }
    upload_request::memoryCache().clear();
}

void DownloadRequest::emptyCache() {
    upload_request::memoryCache().clear();
    const QString dir = upload_request::cacheDirectory();
    for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (!QFile::remove(info.absoluteFilePath()))
            Log::warn("downloadCacheEmpty", [&] { return "could not forget a kept download: " + info.fileName().toStdString(); }, upload_request::logFile);
    }
}

namespace upload_request {
namespace {

// A new file of the temp folder named "<name>-" and six random characters,
// claimed by creating it; empty when none could be made.
std::optional<std::filesystem::path> claimUniqueFile(const std::string& name) {
    const auto dir = usableFileName(name) ? System::tmpDirectory() : std::nullopt;
    if (!dir) return std::nullopt;
    QTemporaryFile claim(QString::fromStdString((*dir / (name + "-XXXXXX")).string()));
    claim.setAutoRemove(false);
    if (!claim.open()) {
        Log::error("downloadWrite", [&] { return "could not make a file for " + name + " in " + dir->string(); }, logFile);
        return std::nullopt;
    }
    return std::filesystem::path(claim.fileName().toStdString());
}

} // namespace
} // namespace upload_request

void DownloadRequest::callImpl(Completion completion) const {
    const std::string name = id_;
    if (uniqueFile_) {
        // Streamed straight into a file of its own: a recording of a hundred
        // megabytes never sits in memory, and the cache (held in memory) is
        // left out.
        makeURLRequestAsync([completion, name](std::expected<URLRequest, CloudError> request) {
            if (!request) {
                completion(std::unexpected(request.error()));
                return;
            }
            const auto destination = upload_request::claimUniqueFile(name);
            if (!destination) {
                completion(std::unexpected(CloudError::unexpected("Failed to copy " + name)));
                return;
            }
            // The body goes to the file piece by piece, on the network thread.
            struct Sink {
                QFile file;
                std::optional<int> status;
                std::optional<std::string> writeError;
            };
            auto sink = std::make_shared<Sink>();
            sink->file.setFileName(QString::fromStdString(destination->string()));
            if (!sink->file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                std::error_code ignored;
                std::filesystem::remove(*destination, ignored);
                completion(std::unexpected(CloudError::unexpected("Failed to copy " + name)));
                return;
            }
            Transfer transfer;
            transfer.request = std::move(*request);
            transfer.session = SessionKind::stream;
            transfer.onResponse = [sink](int status) { sink->status = status; };
            transfer.onData = [sink](const QByteArray& piece) {
                if (sink->writeError || !sink->status || *sink->status < 200 || *sink->status > 299) return;
                if (sink->file.write(piece) != piece.size()) sink->writeError = sink->file.errorString().toStdString();
            };
            transfer.onFinished = [completion, sink, destination = *destination](TransferResult result) {
                if (!sink->writeError && !sink->file.flush()) sink->writeError = sink->file.errorString().toStdString();
                sink->file.close();
                // What the backend client makes of an answer, without a body in memory.
                std::optional<CloudError> error;
                const auto status = Cloud::statusCode(result.status);
                if (!status) error = CloudError::serviceGone();
                else if (*status < 200 || *status > 299) error = CloudError::httpError(*status);
                else if (result.error) error = CloudError::wrapped(*result.error);
                else if (sink->writeError) error = CloudError::unexpected("could not write " + destination.string() + ": " + *sink->writeError);
                if (error) {
                    std::error_code ignored;
                    std::filesystem::remove(destination, ignored);
                    completion(std::unexpected(*error));
                    return;
                }
                completion(QUrl::fromLocalFile(QString::fromStdString(destination.string())));
            };
            Network::shared().start(std::move(transfer));
        });
        return;
    }
    makeURLRequestAsync([completion, name](std::expected<URLRequest, CloudError> request) {
        if (!request) {
            completion(std::unexpected(request.error()));
            return;
        }
        // The file is named after the blob, never after what the server says.
        auto deliver = [completion, name](const QByteArray& bytes) {
            const auto dir = upload_request::usableFileName(name) ? System::tmpDirectory() : std::nullopt;
            if (!dir) {
                completion(std::unexpected(CloudError::unexpected("Failed to copy " + name)));
                return;
            }
            const auto destination = *dir / name;
            if (auto written = AtomicFile::write(destination, upload_request::bytesOf(bytes)); !written) {
                Log::error("downloadWrite", [&] { return "could not write " + destination.string() + ": " + written.error().message(); },
                           upload_request::logFile);
                completion(std::unexpected(CloudError::unexpected("Failed to copy " + name)));
                return;
            }
            completion(QUrl::fromLocalFile(QString::fromStdString(destination.string())));
        };
        const QUrl url = request->url;
        if (auto cached = upload_request::cachedAnswer(url)) {
            deliver(*cached);
            return;
        }
        Transfer transfer;
        transfer.request = std::move(*request);
        transfer.session = SessionKind::download;
        transfer.onFinished = [completion, deliver, url](TransferResult result) {
            auto bytes = Cloud::taskResult(result);
            if (!bytes) {
                completion(std::unexpected(bytes.error()));
                return;
            }
            upload_request::storeAnswer(url, *bytes);
            deliver(*bytes);
        };
        Network::shared().start(std::move(transfer));
    });
}

void DownloadRequest::callAsync(Completion completion) const {
    callImpl([completion](Result result) {
        if (completion) completion(std::move(result));
    });
}

DownloadRequest::Result DownloadRequest::call() const {
    if (upload_request::refusedOnThisThread("download")) return std::unexpected(CloudError::unexpected("synchronous call on a refused thread"));
    auto result = upload_request::waitFor<Result>(upload_request::transferLimit, [&](auto set) { callImpl(set); });
    if (!result) return std::unexpected(CloudError::unexpected("callImpl() failed"));
    return std::move(*result);
}

std::shared_ptr<TransferHandle> DownloadRequest::downloadFile(const QUrl& from, const QUrl& to,
                                                              std::function<void(std::expected<void, std::string>)> completion) {
    Transfer transfer;
    transfer.request.url = from;
    transfer.request.method = "GET";
    transfer.session = SessionKind::download;
    transfer.onFinished = [to, completion](TransferResult result) {
        auto report = [&](std::expected<void, std::string> outcome) {
            if (completion) completion(std::move(outcome));
        };
        if (!result.status) return report(std::unexpected(result.error.value_or("No data received")));
        if (*result.status < 200 || *result.status > 299) {
            return report(std::unexpected("HTTP " + std::to_string(*result.status)));
        }
        if (result.error) return report(std::unexpected(*result.error));
        if (!result.hasData) return report(std::unexpected(std::string("No data received")));
        if (auto written = AtomicFile::write(to.toLocalFile().toStdString(), upload_request::bytesOf(result.data)); !written) {
            return report(std::unexpected(written.error().message()));
        }
        report({});
    };
    return Network::shared().start(std::move(transfer));
}

} // namespace velmora::cloud
