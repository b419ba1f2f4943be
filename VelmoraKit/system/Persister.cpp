#include "VelmoraKit/system/Persister.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QLocale>
#include <QTimeZone>
#include <QUrl>

#include "Platform/DiskSpace.h"
#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/core/DatePattern.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/system/AtomicFile.h"
#include "VelmoraKit/system/System.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The same form in both directions: Qt's pattern to write, ICU's to read.
constexpr const char* writePattern = "MMM d, yyyy 'at' h:mm:ss AP 'UTC'";
constexpr std::string_view readPattern = "MMM d, y 'at' h:mm:ss a z";

std::mutex queueLock;
std::shared_ptr<DispatchQueue>& queueSlot() {
    static auto* queue = new std::shared_ptr<DispatchQueue>; // never destroyed: used by workers during exit
    return *queue;
}

} // namespace

std::string DateFormatter::string(const QDateTime& date) const {
    return QLocale::c().toString(date.toTimeZone(QTimeZone::utc()), QString::fromLatin1(writePattern)).toStdString();
}

std::optional<QDateTime> DateFormatter::date(std::string_view text) const {
    return datepattern::parse(text, readPattern, QTimeZone::utc());
}

std::expected<QDateTime, JSONError> JSONCoder<QDateTime>::decode(const JSON& json) {
    auto text = velmora::decode<std::string>(json);
    if (!text) return std::unexpected(text.error());
    auto date = Persister::dateFormatter().date(*text);
    if (!date) return std::unexpected(JSONError::wrongType);
    return *date;
}

JSON JSONCoder<QDateTime>::encode(const QDateTime& value) { return JSON(Persister::dateFormatter().string(value)); }

DateFormatter Persister::dateFormatter() { return DateFormatter{}; }

const PersisterEncoder& Persister::encoder() {
    static const PersisterEncoder encoder;
    return encoder;
}

const PersisterDecoder& Persister::decoder() {
    static const PersisterDecoder decoder;
    return decoder;
}

bool Persister::signedIn() { return AuthRepository::shared().authState.value().isSignedIn(); }

bool Persister::hasEnoughDiskSpace() {
    const auto free = platform::DiskSpace::shared()->availableBytes(QDir::homePath().toStdString());
    return free && *free > System::minimumDiskSpace;
}

std::string Persister::absoluteText(const fs::path& url) {
    return QUrl::fromLocalFile(QString::fromStdString(url.string())).toString(QUrl::FullyEncoded).toStdString();
}

std::optional<fs::path> Persister::write(std::string_view text, const fs::path& writeInto) {
    if (!signedIn()) return std::nullopt;
    // The text may be a user's captured content: only its size reaches the log.
    if (!hasEnoughDiskSpace()) {
        Log::errorFormat("No disk space to write %@ bytes into file %@", text.size(), absoluteText(writeInto));
        return std::nullopt;
    }
    if (auto written = AtomicFile::write(writeInto, text); !written) {
        Log::errorFormat("Could not write %@ bytes into file %@: %@", text.size(), absoluteText(writeInto),
                         written.error().message());
        return std::nullopt;
    }
    return writeInto;
}

std::expected<std::string, std::string> Persister::readBytes(const fs::path& url, std::optional<std::size_t> limit, bool followLinks) {
    const auto failed = [](int code) { return std::unexpected(std::error_code(code, std::generic_category()).message()); };
    // Opened without waiting, so a pipe in the file's place does not hold the caller.
    const int fd = ::open(url.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0 && errno == ELOOP && !followLinks) return std::unexpected(std::string("a link, not a file"));
    if (fd < 0) return failed(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st{};
    if (::fstat(fd, &st) != 0) return failed(errno);
    if (S_ISDIR(st.st_mode)) return failed(EISDIR);
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
    const auto tooLarge = [&] { return std::unexpected("larger than " + std::to_string(*limit) + " bytes"); };
    if (limit && std::uint64_t(std::max<off_t>(st.st_size, 0)) > *limit) return tooLarge();
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return bytes;
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(errno);
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        // A file that grows while it is read is held to the limit too.
        if (limit && bytes.size() > *limit) return tooLarge();
    }
}

std::optional<std::string> Persister::read(const fs::path& url) {
    auto bytes = readBytes(url);
    if (bytes && QUtf8StringView(*bytes).isValidUtf8()) return std::move(*bytes);
    const std::string error = bytes ? "The file isn't in the correct format." : bytes.error();
    Log::errorFormat("Could not read file %@ %@", absoluteText(url), error);
    return std::nullopt;
}

std::optional<std::int64_t> Persister::hash(const fs::path& url) {
    auto bytes = readBytes(url);
    if (!bytes) {
        Log::errorFormat("Could not hash file %@ %@", absoluteText(url), bytes.error());
        return std::nullopt;
    }
    // Qt's hash with the process's random seed: comparable within one run only.
    const auto h = qHash(QByteArrayView(bytes->data(), static_cast<qsizetype>(bytes->size())), QHashSeed::globalSeed());
    return static_cast<std::int64_t>(h);
}

void Persister::remove(std::optional<fs::path> url, Completion completion) {
    if (!signedIn()) return;
    if (!url) {
        if (completion) completion(std::nullopt, VelmoraError::unexpectedNil());
        return;
    }
    persisterQueue()->async([url = *url, completion = std::move(completion)] {
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(url, ec))) {
            ec = std::make_error_code(std::errc::no_such_file_or_directory);
        } else {
            // A link is removed itself; links inside a folder are not followed.
            fs::remove_all(url, ec);
        }
        if (!completion) return;
        if (ec) completion(url, VelmoraError::wrappedError(ec.message()));
        else completion(url, std::nullopt);
    });
}

void Persister::removeDirectoryContents(std::optional<fs::path> url) {
    for (const auto& entry : getDirectoryContents(url, false)) {
        if (!signedIn()) continue;
        remove(entry, [](std::optional<fs::path> removed, std::optional<VelmoraError> error) {
            if (!error) return;
            Log::error(std::nullopt, [&] {
                return "could not remove file " + absoluteText(removed.value_or(fs::path())) + ": " +
                       error->description();
            });
        });
    }
}

std::vector<fs::path> Persister::getDirectoryContents(std::optional<fs::path> url, bool sorted) {
    if (!url) return {};
    std::vector<fs::path> entries;
    std::error_code ec;
    fs::directory_iterator it(*url, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (it->path().filename().string().starts_with(".")) continue;
        entries.push_back(it->path());
    }
    if (ec) {
        Log::errorFormat("Could not read directory contents at %@", absoluteText(*url));
        return {};
    }
    if (sorted) {
        std::vector<std::pair<std::string, fs::path>> keyed;
        keyed.reserve(entries.size());
        for (auto& e : entries) keyed.emplace_back(absoluteText(e), std::move(e));
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            if (a.first.size() != b.first.size()) return a.first.size() < b.first.size();
            return a.first < b.first;
        });
        entries.clear();
        for (auto& [text, path] : keyed) entries.push_back(std::move(path));
    }
    return entries;
}

bool Persister::doesFileExist(const fs::path& atUrl, const fs::path& inDirectory) {
    const auto entries = getDirectoryContents(inDirectory, false);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const fs::path& e) { return e.string() == atUrl.string(); });
}

bool Persister::fileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

std::uint64_t Persister::fileSize(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        const std::error_code ec(errno, std::generic_category());
        Log::errorFormat("unable to get file size of %@: %@", path, ec.message());
        return 0;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

std::shared_ptr<DispatchQueue> Persister::persisterQueue() {
    std::lock_guard guard(queueLock);
    auto& queue = queueSlot();
    if (!queue) queue = std::make_shared<DispatchQueue>("Persister", DispatchQueue::Attributes::concurrent);
    return queue;
}

void Persister::setPersisterQueue(std::shared_ptr<DispatchQueue> queue) {
    std::lock_guard guard(queueLock);
    queueSlot() = std::move(queue);
}

} // namespace velmora
