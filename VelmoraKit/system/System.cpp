#include "VelmoraKit/system/System.h"

#include <cerrno>
#include <fstream>
#include <mutex>

#include <unistd.h>

#include <QTimeZone>
#include <QUuid>

#include "Platform/Bundle.h"
#include "Platform/KernelValues.h"
#include "Platform/Keychain.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "VelmoraKit/system/VelmoraKit.h"

namespace velmora {
namespace system_impl {
namespace {

// The highest errno value the kernel defines (EHWPOISON).
constexpr int highestPosixCode = 133;

constexpr std::string_view deviceIdAccount = "device_id";

template <class T> T orZero(const System::Result<T>& r) { return r ? *r : T{}; }
std::string orEmpty(const System::Result<std::string>& r) { return r ? *r : std::string(); }

// Well-formed UTF-8 only: no overlong forms, surrogates or values past U+10FFFF.
bool isValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        int length;
        std::uint32_t cp;
        if (c < 0x80) {
            ++p;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p < length) return false;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        p += length;
    }
    return true;
}

} // namespace
} // namespace system_impl

SystemError SystemError::fromErrno(int code) {
    if (code > 0 && code <= system_impl::highestPosixCode) return posixError(code);
    return unknown();
}

std::string SystemError::description() const {
    struct Describe {
        std::string operator()(const PosixError& e) const { return "posixError(" + std::to_string(e.code) + ")"; }
        std::string operator()(const Unknown&) const { return "unknown"; }
        std::string operator()(const MalformedUTF8&) const { return "malformedUTF8"; }
        std::string operator()(const InvalidSize&) const { return "invalidSize"; }
    };
    return std::visit(Describe{}, kind);
}

System::Result<std::vector<std::int8_t>> System::data(std::span<const std::int32_t> keys) {
    auto bytes = platform::KernelValues::shared()->data(keys);
    if (!bytes) return std::unexpected(Error::fromErrno(bytes.error()));
    return std::move(*bytes);
}

System::Result<std::vector<std::int32_t>> System::keys(std::string_view name) {
    auto k = platform::KernelValues::shared()->keys(name);
    if (!k) return std::unexpected(Error::fromErrno(k.error()));
    if (k->size() > platform::KernelValues::maxKeyLength) k->resize(platform::KernelValues::maxKeyLength);
    return std::move(*k);
}

System::Result<std::string> System::string(std::span<const std::int32_t> keys) {
    auto bytes = data(keys);
    if (!bytes) return std::unexpected(bytes.error());
    std::string text(bytes->begin(), bytes->end());
    if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    if (!system_impl::isValidUtf8(text)) return std::unexpected(Error::malformedUTF8());
    return text;
}

System::Result<std::string> System::string(std::initializer_list<std::int32_t> keys) {
    return string(std::span<const std::int32_t>(keys.begin(), keys.size()));
}

System::Result<std::string> System::string(std::string_view name) {
    auto k = keys(name);
    if (!k) return std::unexpected(k.error());
    return string(std::span<const std::int32_t>(*k));
}

std::string System::hostName() { return system_impl::orEmpty(string({1, 10})); }
std::string System::machine() { return system_impl::orEmpty(string({6, 1})); }
std::string System::model() { return system_impl::orEmpty(string({6, 2})); }
std::int32_t System::activeCPUs() { return system_impl::orZero(value<std::int32_t>({6, 25})); }
std::string System::osRelease() { return system_impl::orEmpty(string({1, 2})); }
std::string System::osType() { return system_impl::orEmpty(string({1, 1})); }
std::string System::osVersion() { return system_impl::orEmpty(string({1, 65})); }
std::string System::version() { return system_impl::orEmpty(string({1, 4})); }
std::int32_t System::osRev() { return system_impl::orZero(value<std::int32_t>({1, 3})); }
std::uint64_t System::memSize() { return system_impl::orZero(value<std::uint64_t>({6, 24})); }

std::map<std::string, std::string> System::fullProfile() {
    return {
        {"hostname", hostName()},
        {"machine", machine()},
        {"model", model()},
        {"cores", std::to_string(activeCPUs())},
        {"release", osRelease()},
        {"type", osType()},
        {"osversion", osVersion()},
        {"version", version()},
        {"osrev", std::to_string(osRev())},
        {"memsize", std::to_string(memSize())},
    };
}

std::string System::bundleShortVersionString() {
    return platform::Bundle::infoValue("CFBundleShortVersionString").value_or("");
}

std::string System::bundleBuild() { return platform::Bundle::infoValue("CFBundleVersion").value_or(""); }

std::string System::clientVersion() { return bundleShortVersionString() + " build " + bundleBuild(); }

QDateTime System::lastRebootTime() {
    struct TimeValue {
        std::int64_t seconds;
        std::int64_t microseconds;
    };
    static_assert(sizeof(TimeValue) == 16);
    const auto epoch = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
    auto boot = value<TimeValue>("kern.boottime");
    if (!boot) return epoch;
    const double seconds = static_cast<double>(boot->seconds) + static_cast<double>(boot->microseconds) / 1'000'000.0;
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000.0), QTimeZone::utc());
}

std::optional<std::int64_t> System::reportMemoryUsed() {
    // statm: total and resident size, in pages.
    std::ifstream statm("/proc/self/statm");
    long long total = 0, resident = 0;
    if (!(statm >> total >> resident)) {
        const int code = errno;
        Log::error(std::nullopt, [&] {
            std::string reason = code ? std::string(std::strerror(code)) : std::string("unknown error");
            return "Could not get memory usage: " + reason;
        });
        return std::nullopt;
    }
    return static_cast<std::int64_t>(resident) * static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
}

std::string System::generateDeviceId() {
    const QByteArray uuid = QUuid::createUuid().toRfc4122();
    return VelmoraKit::Util::encodeBase62FromBytes(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(uuid.constData()), uuid.size()));
}

std::string System::deviceId() {
    // Never destroyed: events are still built on worker queues while statics are torn down at exit.
    static auto* lock = new std::recursive_mutex;
    static auto* rememberedValue = new std::optional<std::string>;
    auto& remembered = *rememberedValue;
    std::lock_guard guard(*lock);
    if (remembered) return *remembered;

    auto keychain = platform::Keychain::shared();
    const std::string service = platform::Bundle::identifier();
    const std::string account(system_impl::deviceIdAccount);
    const platform::Keychain::ItemAttributes attributes{platform::Keychain::Accessibility::afterFirstUnlock, false};
    auto defaults = VelmoraDefaults::shared();
    const auto defaultsKey = rawValue(VelmoraDefaults::Keys::device_id);

    auto store = [&](const std::string& id) {
        if (auto written = keychain->addOrReplace(service, account, id, attributes); !written) {
            const std::string key = "failWriteDeviceIdToKeychain:" + written.error().localizedDescription;
            Log::error(key, "failed to write the device id to keychain");
        }
    };

    std::optional<platform::Keychain::Error> readError;
    if (auto exists = keychain->contains(service, account); !exists) {
        readError = exists.error();
    } else if (*exists) {
        if (auto id = keychain->readString(service, account); !id) {
            readError = id.error();
        } else if (*id) {
            defaults->set(defaultsKey, QVariant(QString::fromStdString(**id)));
            remembered = **id;
            return *remembered;
        }
    }
    if (readError) {
        const std::string key = "failReadDeviceIdFromKeychain:" + readError->localizedDescription;
        Log::error(key, "failed to read the device id from keychain");
    }

    if (auto copy = defaults->string(defaultsKey)) {
        remembered = *copy;
        store(*copy);
        return *remembered;
    }

    auto id = generateDeviceId();
    store(id);
    defaults->set(defaultsKey, QVariant(QString::fromStdString(id)));
    remembered = id;
    return id;
}

} // namespace velmora
