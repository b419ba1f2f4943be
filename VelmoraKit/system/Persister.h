#pragma once
// Values to JSON text with the system's one date format, and text and files
// to and from disk. Writing and removing happen only while a user is signed
// in, and writing only while the home volume has more than
// System::minimumDiskSpace free. Every write goes through AtomicFile.
//
//   auto [text, file] = Persister::persist(item, *System::queueDirectory() / "7.json");
//   auto back = Persister::decoder().decode<WorkItem>(*Persister::read(*file));
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QDateTime>

#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/JSONCoding.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/VelmoraError.h"

namespace velmora {

class DispatchQueue;

// Persisted dates: the medium date and long time styles of the POSIX locale,
// in UTC, e.g. "Jan 5, 2024 at 3:04:05 PM UTC". Fixed, so that a change of the
// user's locale never makes stored work unreadable; whole seconds.
class DateFormatter {
public:
    std::string string(const QDateTime& date) const;
    std::optional<QDateTime> date(std::string_view text) const;
};

class PersisterEncoder {
public:
    // Compact JSON, keys in the order the record gives them, slashes unescaped;
    // nothing when the value has no JSON text (NaN, infinity).
    template <class T> std::optional<std::string> encode(const T& value) const {
        auto data = velmora::encode(value).rawData(WritingOptions{.fragmentsAllowed = true, .withoutEscapingSlashes = true});
        if (!data) return std::nullopt;
        return data->toStdString();
    }
};

class PersisterDecoder {
public:
    template <class T> std::expected<T, JSONError> decode(std::string_view text) const {
        auto json = JSON::fromData(text);
        if (!json) return std::unexpected(json.error());
        return velmora::decode<T>(*json);
    }
};

// Dates in JSON are written and read with the persisted date format.
template <> struct JSONCoder<QDateTime> {
    static std::expected<QDateTime, JSONError> decode(const JSON& json);
    static JSON encode(const QDateTime& value);
};

class Persister {
public:
    Persister() = delete;

    using Completion = std::function<void(std::optional<std::filesystem::path>, std::optional<VelmoraError>)>;

    // A new formatter on each call.
    static DateFormatter dateFormatter();
    // Made once, shared for the life of the process, usable from any thread.
    static const PersisterEncoder& encoder();
    static const PersisterDecoder& decoder();

    // True when the home volume has more than System::minimumDiskSpace free;
    // false when that cannot be told.
    static bool hasEnoughDiskSpace();

    template <class T> static std::optional<std::string> encodeToString(const T& value) {
        auto text = encoder().encode(value);
        if (!text) Log::error(std::nullopt, "Could not encode given object to string");
        return text;
    }
    template <class T> static std::optional<JSON> encodeToJSON(const T& value) {
        auto text = encodeToString(value);
        if (!text) return std::nullopt;
        return JSON::parse(*text);
    }

    struct Persisted {
        std::optional<std::string> contents;
        std::optional<std::filesystem::path> filepath;
    };
    // Encodes and writes; while signed out it does neither.
    template <class T> static Persisted persist(const T& value, const std::filesystem::path& writeInto) {
        if (!signedIn()) return {};
        auto text = encodeToString(value);
        if (!text) {
            Log::errorFormat("Could not encode given object to %@", absoluteText(writeInto));
            return {};
        }
        auto file = write(*text, writeInto);
        return {std::move(text), std::move(file)};
    }

    // Writes the text atomically; the URL, or nothing on failure (logged with
    // the path and byte count, never the text) or while signed out (silently).
    // Missing parent folders are not created.
    static std::optional<std::filesystem::path> write(std::string_view text, const std::filesystem::path& writeInto);
    // The whole file's bytes, or why they could not be read ("Is a directory",
    // the failed read's error, ...). Anything but a regular file is refused.
    // Logs nothing and never throws: a folder in a file's place, or a read
    // that fails, is one more unreadable file for the caller. With a limit, a
    // larger file is refused unread; `followLinks` false refuses a link too.
    static std::expected<std::string, std::string> readBytes(const std::filesystem::path& url,
                                                             std::optional<std::size_t> limit = std::nullopt,
                                                             bool followLinks = true);
    // The whole file as UTF-8 text; nothing (logged) on failure.
    static std::optional<std::string> read(const std::filesystem::path& url);
    // Equal files give equal values within one run of the process.
    static std::optional<std::int64_t> hash(const std::filesystem::path& url);

    // Deletes the item (a folder with its contents) on the persister queue,
    // then calls the completion there. Signed out: returns at once, no call.
    // No URL: calls back at once on this thread with unexpectedNil.
    static void remove(std::optional<std::filesystem::path> url, Completion completion = {});
    // Removes each visible entry while signed in at that moment.
    static void removeDirectoryContents(std::optional<std::filesystem::path> url);
    // Immediate entries, hidden ones left out; sorted by the length of their
    // URL text, then by the text (so 2.txt, 10.txt, 100.txt).
    static std::vector<std::filesystem::path> getDirectoryContents(std::optional<std::filesystem::path> url,
                                                                   bool sorted);
    static bool doesFileExist(const std::filesystem::path& atUrl, const std::filesystem::path& inDirectory);
    static bool fileExists(const std::string& path);
    // 0 (logged) when the size cannot be read.
    static std::uint64_t fileSize(const std::string& path);

    // The concurrent "<bundle id>.Persister" queue that runs the removals.
    static std::shared_ptr<DispatchQueue> persisterQueue();
    static void setPersisterQueue(std::shared_ptr<DispatchQueue> queue);

    // "file:///..." as the log and the sorting see a location.
    static std::string absoluteText(const std::filesystem::path& url);

private:
    static bool signedIn();
};

} // namespace velmora
