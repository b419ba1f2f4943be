#include "VelmoraKit/cloud/TransferLimits.h"

#include <QStorageInfo>

#include <algorithm>
#include <mutex>

#include "VelmoraKit/cloud/Network.h"

namespace velmora::cloud {

namespace transfer_limits {
namespace {

std::mutex lock;

TransferLimits& table() {
    static TransferLimits limits;
    return limits;
}

constexpr double dayMs = 24.0 * 3600 * 1000;

} // namespace
} // namespace transfer_limits

qint64 TransferLimits::maxBytes(AnswerKind kind) const {
    switch (kind) {
    case AnswerKind::json: return json;
    case AnswerKind::threadList: return threadList;
    case AnswerKind::threadDetails: return threadDetails;
    case AnswerKind::memoryPage: return memoryPage;
    case AnswerKind::meeting: return meeting;
    case AnswerKind::blob: return blob;
    case AnswerKind::screenshot: return screenshot;
    case AnswerKind::transcript: return transcript;
    case AnswerKind::summary: return summary;
    case AnswerKind::notes: return notes;
    case AnswerKind::meetingAudio: return meetingAudio;
    case AnswerKind::file: return file;
    }
    return json;
}

int TransferLimits::deadlineMs(SessionKind session, qint64 bytes) const {
    const bool calls = session == SessionKind::json || session == SessionKind::background;
    const double rate = std::max(1.0, calls ? jsonBytesPerSecond : transferBytesPerSecond);
    const double ms = (std::max(0.0, deadlineBase) + static_cast<double>(std::max<qint64>(bytes, 0)) / rate) * 1000.0;
    return static_cast<int>(std::clamp(ms, 1.0, transfer_limits::dayMs));
}

std::optional<qint64> TransferLimits::freeBytes(const QString& folder) const {
    if (freeSpace) return freeSpace(folder);
    const QStorageInfo volume(folder);
    if (!volume.isValid() || !volume.isReady()) return std::nullopt;
    return volume.bytesAvailable();
}

TransferLimits TransferLimits::current() {
    std::lock_guard guard(transfer_limits::lock);
    return transfer_limits::table();
}

TransferLimits TransferLimits::replace(TransferLimits limits) {
    std::lock_guard guard(transfer_limits::lock);
    return std::exchange(transfer_limits::table(), std::move(limits));
}

} // namespace velmora::cloud
