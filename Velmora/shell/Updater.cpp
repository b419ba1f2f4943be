#include "Velmora/shell/Updater.h"

#include <QFile>
#include <QXmlStreamReader>
#include <mutex>

#include "Platform/Bundle.h"
#include "Platform/Sodium.h"
#include "Platform/UpdateInstaller.h"
#include "VelmoraKit/cloud/UploadRequest.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/VersionComparator.h"
#include "VelmoraKit/system/System.h"
#include "VelmoraKit/system/VelmoraKit.h"

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

// The public half of the release signing key; the private half never leaves the release machine.
constexpr const char* releaseKeyBase64 = "C/UsvNEuJBvTxd579WJU9e9MOrUE0sM9yYpb6trGg8M=";

std::mutex keyLock;
std::optional<std::string> testKey;

DispatchQueue& updaterQueue() {
    static auto* queue = new DispatchQueue(".Updater");
    return *queue;
}

constexpr const char* sparkleNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";

std::optional<fs::path> downloadTarget(const std::string& stem) {
    const auto folder = System::tmpDirectory();
    if (!folder) return std::nullopt;
    return *folder / (stem + "-" + VelmoraKit::Util::generateBase62(12));
}

bool newer(const std::string& version, const std::string& than) {
    const auto order = VersionComparator::compare(version, than);
    return order && *order == std::strong_ordering::greater;
}

} // namespace

std::shared_ptr<Updater> Updater::make(UpdaterDelegateInterface& delegate) {
    std::shared_ptr<Updater> updater(new Updater(delegate));
    updater->scheduleAutomaticCheck(firstCheckDelay);
    return updater;
}

std::optional<QDateTime> Updater::lastUpdateCheckDate() const { return lastCheck_.load(); }

void Updater::scheduleAutomaticCheck(double delay) {
    updaterQueue().asyncAfter(delay, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        self->check(false);
        self->scheduleAutomaticCheck(automaticCheckInterval);
    });
}

void Updater::checkForUpdates() {
    updaterQueue().async([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->check(true);
    });
}

void Updater::checkForUpdatesInBackground() {
    updaterQueue().async([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->check(false);
    });
}

// On the updater's queue.
void Updater::check(bool userInitiated) {
    if (checking_.load() || !delegate_.mayPerformUpdateCheck()) return;
    const QUrl feed(QString::fromStdString(delegate_.feedURLString()));
    if (!isAllowedSource(feed)) {
        delegate_.didAbortWithError({2, "the update feed is not served over https"});
        return;
    }
    const auto target = downloadTarget("appcast");
    if (!target) {
        delegate_.didAbortWithError({3, "no folder to download the update feed into"});
        return;
    }
    checking_.store(true);
    lastCheck_.store(QDateTime::currentDateTimeUtc());
    const QUrl to = QUrl::fromLocalFile(QString::fromStdString(target->string()));
    auto transfer = cloud::DownloadRequest::downloadFile(feed, to, [weak = weak_from_this(), file = *target, feed, userInitiated](auto r) {
        updaterQueue().async([weak, file, feed, userInitiated, r] {
            auto self = weak.lock();
            if (!self) return;
            QFile f(QString::fromStdString(file.string()));
            const QByteArray xml = r && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            f.close();
            std::error_code ec;
            fs::remove(file, ec);
            const auto appcast = r ? parseAppcast(xml) : std::nullopt;
            if (!appcast) {
                self->checking_.store(false);
                self->delegate_.didAbortWithError({4, r ? std::string("the update feed could not be read") : r.error()});
                return;
            }
            self->delegate_.didFinishLoadingAppcast(*appcast, feed);
            self->loaded(*appcast, userInitiated);
        });
    });
    transfers_.push_back(transfer);
}

// On the updater's queue.
void Updater::loaded(const Appcast& appcast, bool userInitiated) {
    const std::string running = platform::Bundle::infoValue("CFBundleShortVersionString").value_or("0.0.0");
    const auto channels = delegate_.allowedChannels();
    const AppcastItem* best = nullptr;
    for (const auto& item : appcast.items) {
        if (item.channel && !channels.count(*item.channel)) continue;
        // Never the running version or an older one, whatever the feed says.
        if (!newer(item.version, running)) continue;
        if (!item.fileURL || !isAllowedSource(*item.fileURL) || !item.edSignature) continue;
        if (!best || newer(item.version, best->version)) best = &item;
    }
    if (!best) {
        checking_.store(false);
        delegate_.didNotFindUpdate();
        delegate_.didAbortWithError({UpdaterError::noUpdate, "You're up to date!"});
        return;
    }
    const AppcastItem item = *best;
    delegate_.didFindValidUpdate(item);
    if (auto refused = delegate_.shouldProceedWithUpdate(item, userInitiated)) {
        checking_.store(false);
        delegate_.didAbortWithError({5, refused->description()});
        return;
    }
    const auto target = downloadTarget("update-" + item.version);
    if (!target) {
        checking_.store(false);
        delegate_.didAbortWithError({3, "no folder to download the update into"});
        return;
    }
    const QUrl to = QUrl::fromLocalFile(QString::fromStdString(target->string()));
    transfers_.push_back(cloud::DownloadRequest::downloadFile(*item.fileURL, to, [weak = weak_from_this(), item, file = *target](auto r) {
        updaterQueue().async([weak, item, file, r] {
            auto self = weak.lock();
            if (!self) return;
            self->checking_.store(false);
            self->transfers_.clear();
            if (!r) {
                const UpdaterError error{6, r.error()};
                self->delegate_.failedToDownloadUpdate(item, error);
                self->delegate_.didAbortWithError(error);
                return;
            }
            if (!verify(file, *item.edSignature)) {
                std::error_code ec;
                fs::remove(file, ec);
                self->delegate_.didAbortWithError({7, "the update's signature is not valid"});
                return;
            }
            self->downloaded(item, file);
        });
    }));
}

// On the updater's queue.
void Updater::downloaded(const AppcastItem& item, const fs::path& archive) {
    delegate_.didDownloadUpdate(item);
    pending_.store(Pending{item, archive});
    (void)delegate_.willInstallUpdateOnQuit(item, [weak = weak_from_this(), item, archive] {
        if (auto self = weak.lock()) self->installNow(item, archive);
    });
}

void Updater::installNow(const AppcastItem& item, const fs::path& archive) {
    // Once only: the quit and the delegate may both ask.
    const bool waiting = pending_.mutate([&](std::optional<Pending>& p) {
        if (!p || p->archive != archive) return false;
        p.reset();
        return true;
    });
    if (!waiting) return;
    delegate_.willInstallUpdate(item);
    platform::UpdateInstaller::shared()->install(archive, item.version, true);
}

void Updater::installPendingOnQuit() {
    auto pending = pending_.mutate([](std::optional<Pending>& p) { return std::exchange(p, std::nullopt); });
    if (!pending) return;
    delegate_.willInstallUpdate(pending->item);
    platform::UpdateInstaller::shared()->install(pending->archive, pending->item.version, false);
}

std::string Updater::pinnedPublicKey() {
    std::lock_guard guard(keyLock);
    if (testKey) return *testKey;
    return QByteArray::fromBase64(releaseKeyBase64).toStdString();
}

void Updater::setPinnedPublicKeyForTesting(std::optional<std::string> key) {
    std::lock_guard guard(keyLock);
    testKey = std::move(key);
}

bool Updater::verify(const fs::path& file, const std::string& signature) {
    const platform::Sodium* sodium = platform::Sodium::get();
    if (!sodium) {
        static std::once_flag logged;
        std::call_once(logged, [] {
            Log::error("sodiumUnavailable", [] { return "libsodium is unavailable: " + platform::Sodium::unavailableReason(); });
        });
    }
    return verify(file, signature, sodium);
}

bool Updater::verify(const fs::path& file, const std::string& signature, const platform::Sodium* sodium) {
    // Without the library no signature is valid.
    if (!sodium) return false;
    static const bool ready = sodium->sodium_init() >= 0;
    if (!ready) return false;
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(signature), QByteArray::AbortOnBase64DecodingErrors);
    const std::string key = pinnedPublicKey();
    if (!decoded || decoded.decoded.size() != crypto_sign_BYTES || key.size() != crypto_sign_PUBLICKEYBYTES) return false;
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = f.readAll();
    return sodium->crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(decoded.decoded.constData()),
                                       reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()),
                                       reinterpret_cast<const unsigned char*>(key.data())) == 0;
}

bool Updater::isAllowedSource(const QUrl& url) {
    if (!url.isValid()) return false;
    if (url.scheme() == "https") return true;
    return url.scheme() == "http" && (url.host() == "127.0.0.1" || url.host() == "localhost" || url.host() == "::1");
}

std::optional<Appcast> Updater::parseAppcast(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    Appcast appcast;
    std::optional<AppcastItem> item;
    bool sawChannel = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            const bool sparkle = reader.namespaceUri() == QLatin1String(sparkleNamespace);
            if (name == QLatin1String("channel") && !sparkle) {
                sawChannel = true;
            } else if (name == QLatin1String("item")) {
                item = AppcastItem{};
            } else if (item && name == QLatin1String("enclosure")) {
                const auto attrs = reader.attributes();
                if (attrs.hasAttribute("url")) item->fileURL = QUrl(attrs.value("url").toString());
                if (attrs.hasAttribute(sparkleNamespace, "version")) item->version = attrs.value(sparkleNamespace, "version").toString().toStdString();
                if (attrs.hasAttribute(sparkleNamespace, "shortVersionString")) {
                    item->displayVersion = attrs.value(sparkleNamespace, "shortVersionString").toString().toStdString();
                }
                if (attrs.hasAttribute(sparkleNamespace, "edSignature")) {
                    item->edSignature = attrs.value(sparkleNamespace, "edSignature").toString().toStdString();
                }
            } else if (item && sparkle) {
                const std::string text = reader.readElementText().trimmed().toStdString();
                if (name == QLatin1String("version")) item->version = text;
                if (name == QLatin1String("shortVersionString")) item->displayVersion = text;
                if (name == QLatin1String("channel")) item->channel = text;
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("item") && item) {
            if (item->displayVersion.empty()) item->displayVersion = item->version;
            appcast.items.push_back(std::move(*item));
            item.reset();
        }
    }
    if (reader.hasError() || !sawChannel) return std::nullopt;
    return appcast;
}

} // namespace velmora::app
