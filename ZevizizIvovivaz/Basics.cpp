#include "ZevizizIvovivaz/Basics.h"

#include <QUrl>
#include <atomic>
#include <cmath>
#include <fmt/format.h>
#include <mutex>
#include <system_error>

namespace velmora::audio {

std::string Error::printed() const {
    if (framework_) return framework_->printed();
    return "runtimeError(\"" + message_ + "\")";
}

namespace {
std::mutex loggerLock;
std::shared_ptr<LoggerProtocol>& loggerSlot() {
    static std::shared_ptr<LoggerProtocol> logger;
    return logger;
}
} // namespace

std::shared_ptr<LoggerProtocol> moduleLogger() {
    std::lock_guard guard(loggerLock);
    return loggerSlot();
}

bool setModuleLoggerIfEmpty(std::shared_ptr<LoggerProtocol> logger) {
    std::lock_guard guard(loggerLock);
    if (loggerSlot() || !logger) return false;
    loggerSlot() = std::move(logger);
    return true;
}

const AudioFileSettings aiffSettings{AudioFileSettings::Format::linearPCM, 32, false, false, false, 48000.0, 2,
                                     AudioFileSettings::FileType::aiff};
const AudioFileSettings wavSettings{AudioFileSettings::Format::linearPCM, 16, false, false, false, 48000.0, 1,
                                    AudioFileSettings::FileType::wave};
const AudioFileSettings aacSettings{AudioFileSettings::Format::mpeg4AAC, 32, std::nullopt, true, true, 48000.0, 2,
                                    AudioFileSettings::FileType::aacADTS};

std::string urlDescription(const std::filesystem::path& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString(QUrl::FullyEncoded).toStdString();
}

std::string optionalDescription(const std::optional<std::string>& value) {
    if (!value) return "nil";
    return "Optional(\"" + *value + "\")";
}

std::string doubleDescription(double value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e16) return fmt::format("{:.1f}", value);
    return fmt::format("{}", value);
}

std::uint64_t fileSize(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : std::uint64_t(size);
}

} // namespace velmora::audio
