#include "VelmoraKit/cloud/UploadRequest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/cloud/TransferLimits.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/URLHelpers.h"
#include "VelmoraKit/system/AtomicFile.h"
#include "VelmoraKit/system/System.h"

namespace velmora::cloud {

namespace upload_request {
namespace {

constexpr FileId logFile{"VelmoraKit/UploadRequest"};
// How long a blocked caller waits past the transfer's own deadline (which
// always ends it) before giving up on a stalled machine.
constexpr double waitSlack = BaseRequest::accessTokenWait + 30.0;
// How often, in bytes written, a download to disk reads the free space again.
constexpr qint64 diskCheckEvery = 4 * 1024 * 1024; // half of TransferLimits::diskMargin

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

// A kept answer: in memory when small, else the file in the cache folder.
struct CachedAnswer {
    std::optional<QByteArray> bytes;
    QString file;
    qint64 size = 0;
};

std::optional<CachedAnswer> cachedAnswer(const QUrl& url) {
    const QByteArray key = url.toEncoded();
    if (auto bytes = memoryCache().find(key)) return CachedAnswer{bytes, {}, bytes->size()};
    const QFileInfo info(cacheFile(url));
    if (!info.isFile()) return std::nullopt;
    CachedAnswer answer{std::nullopt, info.absoluteFilePath(), info.size()};
    if (answer.size <= MemoryCache::capacity) {
        QFile file(answer.file);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        answer.bytes = file.readAll();
        memoryCache().store(key, *answer.bytes);
    }
    return answer;
}

// Keeps the downloaded file at `path` (`size` bytes) for later requests of `url`.
void storeAnswer(const QUrl& url, const std::filesystem::path& path, qint64 size) {
    if (size <= MemoryCache::capacity) {
        QFile file(QString::fromStdString(path.string()));
        if (file.open(QIODevice::ReadOnly)) memoryCache().store(url.toEncoded(), file.readAll());
    }
    const QString dir = cacheDirectory();
    if (!QDir().mkpath(dir)) return;
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Oldest entries go first when the folder would grow past its capacity.
    std::vector<QFileInfo> entries;
    qint64 total = size;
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
    if (auto written = AtomicFile::copy(path, cacheFile(url).toStdString()); !written) {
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
    if (result.tooLarge && result.error) Log::error("answerTooLarge", *result.error, upload_request::logFile);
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
    // The file's size sets how long the upload may take.
    const TransferLimits limits = TransferLimits::current();
    request->deadlineMs = limits.deadlineMs(SessionKind::upload, info.size() + request->maxAnswerBytes);
    const double wait = request->deadlineMs / 1000.0 + upload_request::waitSlack;
    Transfer transfer;
    transfer.request = std::move(*request);
    transfer.session = SessionKind::upload;
    transfer.uploadFile = file_.toLocalFile();
    std::shared_ptr<TransferHandle> handle;
    auto result = upload_request::waitFor<Request::Result>(wait, [&](auto set) {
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
    answerKind_ = AnswerKind::blob;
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

namespace upload_request {
namespace {

// One download on its way into a file: the body is written as it arrives, on
// the network thread, and the free space of the disk is read before the first
// byte and again as the file grows, so that no answer can fill the disk.
class FileSink : public std::enable_shared_from_this<FileSink> {
public:
    using Done = std::function<void(std::expected<std::filesystem::path, CloudError>)>;

    // `backend`: the answer is the backend's, classified as the client does
    // (a 401 signs out, no answer at all marks the service gone); otherwise
    // only the status is looked at.
    FileSink(std::filesystem::path path, TransferLimits limits, bool backend, Done done)
        : path_(std::move(path)), limits_(std::move(limits)), backend_(backend), done_(std::move(done)) {
        file_.setFileName(QString::fromStdString(path_.string()));
    }

    // Opens the file when the disk has room to spare; otherwise the sink is
    // over (its file removed, `done` told).
    bool open() {
        if (auto shortfall = diskShortfall()) {
            fail(CloudError::unexpected(*shortfall));
            return false;
        }
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            fail(CloudError::unexpected("could not write " + path_.string() + ": " + file_.errorString().toStdString()));
            return false;
        }
        return true;
    }

    // Wires `transfer` to the sink and starts it.
    void start(Transfer transfer) {
        auto self = shared_from_this();
        transfer.onResponse = [self](int status) { self->status_ = status; };
        transfer.onData = [self](const QByteArray& piece) { self->write(piece); };
        transfer.onFinished = [self](TransferResult result) { self->finished(result); };
        auto handle = Network::shared().start(std::move(transfer));
        std::unique_lock guard(lock_);
        if (over_) {
            guard.unlock();
            handle->cancel();
            return;
        }
        handle_ = std::move(handle);
    }

    // The caller gave up: nothing is told, and the file goes.
    void cancel() {
        std::shared_ptr<TransferHandle> handle;
        {
            std::lock_guard guard(lock_);
            over_ = true;
            done_ = nullptr;
            handle = handle_;
        }
        if (handle) handle->cancel();
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }

private:
    // Text telling why the disk has no room for the file to go on growing, or
    // nothing when it has. An unknown free space lets it go on.
    std::optional<std::string> diskShortfall() const {
        const QString folder = QString::fromStdString(path_.parent_path().string());
        const auto free = limits_.freeBytes(folder);
        const qint64 margin = std::min(limits_.diskReserve, std::max(limits_.diskMargin, written_));
        if (!free || *free >= margin) return std::nullopt;
        return "not enough free disk space for " + path_.filename().string() + ": " + std::to_string(*free) +
               " bytes free, " + std::to_string(margin) + " needed";
    }

    void write(const QByteArray& piece) {
        // The body of an error answer is not the file asked for.
        if (!status_ || *status_ < 200 || *status_ > 299) return;
        if (file_.write(piece) != piece.size()) {
            stop(CloudError::unexpected("could not write " + path_.string() + ": " + file_.errorString().toStdString()));
            return;
        }
        written_ += piece.size();
        if (written_ - checkedAt_ < diskCheckEvery) return;
        checkedAt_ = written_;
        if (auto shortfall = diskShortfall()) stop(CloudError::unexpected(*shortfall));
    }

    void finished(const TransferResult& result) {
        std::optional<CloudError> error;
        if (!file_.flush()) error = CloudError::unexpected("could not write " + path_.string() + ": " + file_.errorString().toStdString());
        file_.close();
        // What the backend client makes of an answer, without a body in memory.
        const auto status = backend_ ? Cloud::statusCode(result.status) : result.status;
        if (!status) {
            error = backend_ ? CloudError::serviceGone() : CloudError::wrapped(result.error.value_or("No data received"));
        } else if (*status < 200 || *status > 299) {
            error = CloudError::httpError(*status);
        } else if (result.error) {
            if (result.tooLarge) Log::error("answerTooLarge", *result.error, logFile);
            error = CloudError::wrapped(*result.error);
        }
        if (error) {
            fail(*error);
            return;
        }
        Done done = take();
        if (done) done(path_);
    }

    // Ends the transfer early: nothing more is written and `done` hears why.
    void stop(CloudError error) {
        Log::error("downloadStopped", [&] { return error.description(); }, logFile);
        fail(std::move(error));
        std::shared_ptr<TransferHandle> handle;
        {
            std::lock_guard guard(lock_);
            handle = handle_;
        }
        if (handle) handle->cancel();
    }

    void fail(CloudError error) {
        file_.close();
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        if (Done done = take()) done(std::unexpected(std::move(error)));
    }

    Done take() {
        std::lock_guard guard(lock_);
        over_ = true;
        return std::exchange(done_, nullptr);
    }

    const std::filesystem::path path_;
    const TransferLimits limits_;
    const bool backend_;
    QFile file_;                 // network thread, once started
    std::optional<int> status_;  // network thread
    qint64 written_ = 0;         // network thread
    qint64 checkedAt_ = 0;       // network thread
    std::mutex lock_;
    Done done_;
    bool over_ = false;
    std::shared_ptr<TransferHandle> handle_;
};

// Moves a finished download over `destination`.
std::expected<void, std::string> moveInto(const std::filesystem::path& from, const std::filesystem::path& destination) {
    std::error_code ec;
    std::filesystem::rename(from, destination, ec);
    if (!ec) return {};
    std::filesystem::remove(from, ec);
    return std::unexpected("could not move " + from.string() + " to " + destination.string());
}

} // namespace
} // namespace upload_request

void DownloadRequest::callImpl(Completion completion) const {
    const std::string name = id_;
    const bool unique = uniqueFile_;
    // Streamed straight into a file: however large the blob, it never sits
    // in memory. A file of its own (`intoUniqueFile`) skips the cache.
    makeURLRequestAsync([completion, name, unique](std::expected<URLRequest, CloudError> request) {
        if (!request) {
            completion(std::unexpected(request.error()));
            return;
        }
        const TransferLimits limits = TransferLimits::current();
        // A download may take as long as its largest allowed body needs.
        request->deadlineMs = limits.deadlineMs(SessionKind::download, request->maxAnswerBytes);
        const QUrl url = request->url;
        const auto dir = upload_request::usableFileName(name) ? System::tmpDirectory() : std::nullopt;
        if (!dir) {
            completion(std::unexpected(CloudError::unexpected("Failed to copy " + name)));
            return;
        }
        // The file is named after the blob, never after what the server says.
        const std::filesystem::path destination = *dir / name;
        if (!unique) {
            if (auto cached = upload_request::cachedAnswer(url)) {
                if (cached->size > request->maxAnswerBytes) {
                    Log::error("answerTooLarge", [&] {
                        return "the kept answer for " + name + " is larger than the " + std::to_string(request->maxAnswerBytes) + " bytes allowed";
                    }, upload_request::logFile);
                    completion(std::unexpected(CloudError::wrapped("the answer is larger than the " + std::to_string(request->maxAnswerBytes) + " bytes allowed")));
                    return;
                }
                auto written = cached->bytes ? AtomicFile::write(destination, upload_request::bytesOf(*cached->bytes))
                                             : AtomicFile::copy(cached->file.toStdString(), destination);
                if (!written) {
                    Log::error("downloadWrite", [&] { return "could not write " + destination.string() + ": " + written.error().message(); },
                               upload_request::logFile);
                    completion(std::unexpected(CloudError::unexpected("Failed to copy " + name)));
                    return;
                }
                completion(QUrl::fromLocalFile(QString::fromStdString(destination.string())));
                return;
            }
        }
        const auto claimed = upload_request::claimUniqueFile(name);
        if (!claimed) {
            completion(std::unexpected(CloudError::unexpected("Failed to copy " + name)));
            return;
        }
        auto sink = std::make_shared<upload_request::FileSink>(
            *claimed, limits, true, [completion, name, unique, url, destination](std::expected<std::filesystem::path, CloudError> file) {
                if (!file) {
                    completion(std::unexpected(file.error()));
                    return;
                }
                if (unique) {
                    completion(QUrl::fromLocalFile(QString::fromStdString(file->string())));
                    return;
                }
                std::error_code ec;
                const auto size = static_cast<qint64>(std::filesystem::file_size(*file, ec));
                if (auto moved = upload_request::moveInto(*file, destination); !moved) {
                    Log::error("downloadWrite", moved.error(), upload_request::logFile);
                    completion(std::unexpected(CloudError::unexpected("Failed to copy " + name)));
                    return;
                }
                if (!ec) upload_request::storeAnswer(url, destination, size);
                completion(QUrl::fromLocalFile(QString::fromStdString(destination.string())));
            });
        if (!sink->open()) return;
        Transfer transfer;
        transfer.request = std::move(*request);
        transfer.session = SessionKind::download;
        sink->start(std::move(transfer));
    });
}

void DownloadRequest::callAsync(Completion completion) const {
    callImpl([completion](Result result) {
        if (completion) completion(std::move(result));
    });
}

DownloadRequest::Result DownloadRequest::call() const {
    if (upload_request::refusedOnThisThread("download")) return std::unexpected(CloudError::unexpected("synchronous call on a refused thread"));
    const TransferLimits limits = TransferLimits::current();
    const double wait = limits.deadlineMs(SessionKind::download, limits.maxBytes(answerKind_)) / 1000.0 + upload_request::waitSlack;
    auto result = upload_request::waitFor<Result>(wait, [&](auto set) { callImpl(set); });
    if (!result) return std::unexpected(CloudError::unexpected("callImpl() failed"));
    return std::move(*result);
}

std::shared_ptr<TransferHandle> DownloadRequest::downloadFile(const QUrl& from, const QUrl& to,
                                                              std::function<void(std::expected<void, std::string>)> completion) {
    struct Nothing : TransferHandle {
        void cancel() override {}
    };
    auto report = [completion](std::expected<void, std::string> outcome) {
        if (completion) completion(std::move(outcome));
    };
    const std::filesystem::path destination = to.toLocalFile().toStdString();
    // The body goes to a hidden file beside the destination, which it replaces
    // only once whole.
    const auto folder = destination.parent_path();
    QTemporaryFile claim(QString::fromStdString((folder / ("." + destination.filename().string() + ".XXXXXX")).string()));
    claim.setAutoRemove(false);
    if (destination.filename().empty() || !claim.open()) {
        report(std::unexpected("could not write into " + folder.string()));
        return std::make_shared<Nothing>();
    }
    const std::filesystem::path part = claim.fileName().toStdString();
    claim.close();
    const TransferLimits limits = TransferLimits::current();
    Transfer transfer;
    transfer.request.url = from;
    transfer.request.method = "GET";
    transfer.request.maxAnswerBytes = limits.maxBytes(AnswerKind::file);
    transfer.request.deadlineMs = limits.deadlineMs(SessionKind::download, transfer.request.maxAnswerBytes);
    transfer.session = SessionKind::download;
    auto sink = std::make_shared<upload_request::FileSink>(part, limits, false, [report, destination](std::expected<std::filesystem::path, CloudError> file) {
        if (!file) {
            const CloudError& e = file.error();
            if (const auto* http = e.get<CloudError::HttpError>()) return report(std::unexpected("HTTP " + std::to_string(http->status)));
            if (const auto* wrapped = e.get<CloudError::Wrapped>()) return report(std::unexpected(wrapped->error));
            if (const auto* other = e.get<CloudError::Unexpected>()) return report(std::unexpected(other->text));
            return report(std::unexpected(std::string("No data received")));
        }
        if (auto moved = upload_request::moveInto(*file, destination); !moved) return report(std::unexpected(moved.error()));
        report({});
    });
    if (!sink->open()) return std::make_shared<Nothing>();
    sink->start(std::move(transfer));
    struct SinkHandle : TransferHandle {
        std::shared_ptr<upload_request::FileSink> sink;
        void cancel() override { sink->cancel(); }
    };
    auto handle = std::make_shared<SinkHandle>();
    handle->sink = sink;
    return handle;
}

} // namespace velmora::cloud
