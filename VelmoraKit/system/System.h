#pragma once
// Questions about the machine and the running application: kernel values,
// the bundle's versions, boot time, resident memory and the persistent device
// identifier.
#include <cstdint>
#include <cstring>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <QDateTime>

namespace velmora {

// Why a kernel-value query failed.
struct SystemError {
    struct PosixError {
        std::int32_t code = 0;
        bool operator==(const PosixError&) const = default;
    };
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };
    struct MalformedUTF8 {
        bool operator==(const MalformedUTF8&) const = default;
    };
    struct InvalidSize {
        bool operator==(const InvalidSize&) const = default;
    };

    std::variant<PosixError, Unknown, MalformedUTF8, InvalidSize> kind;

    static SystemError posixError(std::int32_t code) { return {PosixError{code}}; }
    static SystemError unknown() { return {Unknown{}}; }
    static SystemError malformedUTF8() { return {MalformedUTF8{}}; }
    static SystemError invalidSize() { return {InvalidSize{}}; }
    // An errno value as an error: a known POSIX code, or unknown.
    static SystemError fromErrno(int code);

    std::string description() const;
    bool operator==(const SystemError&) const = default;
};

class System {
public:
    System() = delete;
    using Error = SystemError;
    template <class T> using Result = std::expected<T, Error>;

    // The least free space under which files are not written: 64 MiB.
    static constexpr std::int64_t minimumDiskSpace = 67108864;

    // Raw value of a kernel variable.
    static Result<std::vector<std::int8_t>> data(std::span<const std::int32_t> keys);
    // The key of a dotted name (at most 12 integers).
    static Result<std::vector<std::int32_t>> keys(std::string_view name);

    // The raw bytes as T, in host byte order; a size other than T's fails with invalidSize.
    template <class T>
        requires std::is_trivially_copyable_v<T>
    static Result<T> value(std::span<const std::int32_t> keys) {
        auto bytes = data(keys);
        if (!bytes) return std::unexpected(bytes.error());
        if (bytes->size() != sizeof(T)) return std::unexpected(Error::invalidSize());
        T v;
        std::memcpy(&v, bytes->data(), sizeof(T));
        return v;
    }
    template <class T>
        requires std::is_trivially_copyable_v<T>
    static Result<T> value(std::initializer_list<std::int32_t> keys) {
        return value<T>(std::span<const std::int32_t>(keys.begin(), keys.size()));
    }
    template <class T>
        requires std::is_trivially_copyable_v<T>
    static Result<T> value(std::string_view name) {
        auto k = keys(name);
        if (!k) return std::unexpected(k.error());
        return value<T>(std::span<const std::int32_t>(*k));
    }

    // A text value: the bytes up to the first NUL, which must be UTF-8.
    static Result<std::string> string(std::span<const std::int32_t> keys);
    static Result<std::string> string(std::initializer_list<std::int32_t> keys);
    static Result<std::string> string(std::string_view name);

    // Named values, read afresh on every call. A failing query gives "" or 0.
    static std::string hostName();
    static std::string machine();
    static std::string model();
    static std::int32_t activeCPUs();
    static std::string osRelease();
    static std::string osType();
    static std::string osVersion();
    static std::string version();
    static std::int32_t osRev();
    static std::uint64_t memSize();

    // "hostname", "machine", "model", "cores", "release", "type", "osversion",
    // "version", "osrev" and "memsize", for the backend.
    static std::map<std::string, std::string> fullProfile();

    // The main bundle's versions; "" when the bundle has none.
    static std::string bundleShortVersionString();
    static std::string bundleBuild();
    // "<short version> build <build>".
    static std::string clientVersion();

    // The machine's boot time (UTC); the 1970 epoch when it cannot be read.
    static QDateTime lastRebootTime();
    // Resident memory of the process in bytes; nothing (and an error logged) on failure.
    static std::optional<std::int64_t> reportMemoryUsed();

    // The persistent device identifier: settled once per process from the
    // keychain, else the user defaults' copy, else newly made; always returns one.
    static std::string deviceId();
    // A new identifier from a random UUID in base 62 (at most 22 characters); not stored.
    static std::string generateDeviceId();

    // The application's local directories, under the backend stack's approot:
    // an absolute approot is used as it is, any other lies in the Application
    // Support folder's "Velmora". An empty approot, "/" and one that leads out
    // of that folder are refused, as is a directory that is a symbolic link.
    enum class AppDirectory : std::uint8_t { temp, queue, blobs, config, permissions };

    // Each is created (user-only) when missing; nothing when approot is not
    // configured or refused, or the directory cannot be created (all logged).
    static std::optional<std::filesystem::path> tmpDirectory();
    static std::optional<std::filesystem::path> queueDirectory();
    static std::optional<std::filesystem::path> blobsDirectory();
    static std::optional<std::filesystem::path> configDirectory();
    static std::optional<std::filesystem::path> permissionsDirectory();
    // "blocklist.json" in the config directory; renames a "blacklist.json" left
    // by an older version.
    static std::optional<std::filesystem::path> blocklistFile();

    // Removes the ephemeral directories, and all five after a restart that
    // followed signing out. Only directories the application created are
    // removed (they hold a marker); links are never followed.
    static void clearStateOnStartup();
    static void clearDirectory(AppDirectory directory);

    static std::filesystem::path getApplicationSupportDirectory();
    static std::filesystem::path getApplicationDirectory();
    static std::filesystem::path getDocumentsDirectory();
    // The folder that holds the loaded VelmoraKit library.
    static std::filesystem::path getVelmoraKitDirectory();
};

std::string_view rawValue(System::AppDirectory directory);
template <class E> std::optional<E> fromRaw(std::string_view raw);
template <> std::optional<System::AppDirectory> fromRaw<System::AppDirectory>(std::string_view raw);
template <class E> std::span<const E> allCases();
template <> std::span<const System::AppDirectory> allCases<System::AppDirectory>();
// True for temp and permissions.
bool isEphemeral(System::AppDirectory directory);

} // namespace velmora
