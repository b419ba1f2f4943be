#pragma once
// How much the backend client takes in, and for how long: every answer has a
// size it may not pass (the largest real answer of its kind, with room) and
// every transfer a total deadline besides its idle limit, so that no answer,
// however large, endless or slow, can fill the memory or the disk or hold a
// connection for good.
//
//   request.expecting(AnswerKind::threadList);            // its limits follow
//   auto limits = TransferLimits::current();
//   limits.maxBytes(AnswerKind::transcript)               // 16 MiB
//
// Tests replace the table (TransferLimits::replace) to show a refusal with a
// few bytes instead of gigabytes.
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

#include "VelmoraKit/cloud/AnswerKind.h"

namespace velmora::cloud {

enum class SessionKind;

struct TransferLimits {
    static constexpr qint64 MiB = 1024 * 1024;

    qint64 json = 8 * MiB;
    // Tens of thousands of threads at a few hundred bytes each.
    qint64 threadList = 32 * MiB;
    // Thirty messages, with their sources.
    qint64 threadDetails = 16 * MiB;
    // Fifty results with their texts.
    qint64 memoryPage = 8 * MiB;
    qint64 meeting = 4 * MiB;
    qint64 blob = 512 * MiB;
    // Screenshots are uploaded only up to 20 MB (maximum_upload_size).
    qint64 screenshot = 32 * MiB;
    // A two-hour meeting's transcript is a few megabytes.
    qint64 transcript = 16 * MiB;
    qint64 summary = 4 * MiB;
    qint64 notes = 4 * MiB;
    // Recordings stop at two hours; at 128 kbit/s AAC that is 115.2 MB, and
    // twice that leaves room for another encoding.
    qint64 meetingAudio = 2 * 7200LL * 128000 / 8;
    qint64 file = 1024 * MiB;
    // A download held whole in memory that names no kind (a picture fetched by
    // its address).
    qint64 heldInMemory = 64 * MiB;

    // Deadlines: `deadlineBase` for the exchange itself, plus the time the
    // body takes at the slowest rate still worth waiting for.
    double deadlineBase = 60.0;
    double jsonBytesPerSecond = 512.0 * 1024;
    double transferBytesPerSecond = 64.0 * 1024;

    // A download to disk keeps free a margin as large as the file has grown
    // (at least `diskMargin`, at most `diskReserve`): a small file needs
    // little room, and a large one cannot take the last of the disk. The
    // least is twice what is written between two readings of the free space.
    qint64 diskMargin = 8 * MiB;
    qint64 diskReserve = 256 * MiB;
    // The free bytes of the volume holding a folder; absent when unknown.
    // Empty: the file system's own figure.
    std::function<std::optional<qint64>(const QString& folder)> freeSpace;

    qint64 maxBytes(AnswerKind kind) const;
    // The total deadline of a transfer taking up to `bytes` on `session`, in
    // milliseconds (at most a day).
    int deadlineMs(SessionKind session, qint64 bytes) const;
    std::optional<qint64> freeBytes(const QString& folder) const;

    static TransferLimits current();
    // Installs `limits` for every later transfer; gives back the table in use.
    static TransferLimits replace(TransferLimits limits);
};

} // namespace velmora::cloud
