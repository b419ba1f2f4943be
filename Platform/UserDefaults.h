#pragma once
// The current user's defaults of the running application: a typed key-value
// store (booleans, numbers, text, data, dates, and lists and maps of them)
// kept in a file of Qt's settings format. Safe to use from several threads.
//
// Reads and writes work on the store in memory; a writer thread of the
// store's own puts each change on disk soon after, in order, so that the
// caller never waits for the disk. flush() waits for it; the store flushes
// when it is destroyed and when the process exits.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

namespace velmora::platform {

class UserDefaults {
public:
    // The running application's store in the user's configuration folder.
    UserDefaults();
    // A store kept in the given file (tests, or a second store).
    explicit UserDefaults(const std::filesystem::path& file);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The object stored under `key`, with the type it was stored with.
    std::optional<QVariant> object(std::string_view key) const;
    // Stores the object; the file follows shortly (see flush).
    void set(std::string_view key, const QVariant& value);
    void removeObject(std::string_view key);
    bool contains(std::string_view key) const;

    // Text stored as text, else nothing.
    std::optional<std::string> string(std::string_view key) const;
    // Data stored as data, else nothing.
    std::optional<QByteArray> data(std::string_view key) const;
    // A stored boolean or number (non-zero is true); anything else, or nothing, is false.
    bool boolValue(std::string_view key) const;

    // Returns once the file holds every change made before the call.
    void flush();
    // Flushes every store alive in the process (before it ends without
    // running destructors).
    static void flushAll();
    // Where a failed write of the file is reported (the text names the file
    // and the reason); by default nowhere.
    static void setWriteFailureHandler(std::function<void(const std::string&)> handler);

    // The file behind the store.
    std::filesystem::path fileName() const;

private:
    // After a change, under lock_: false when no writer could be started and
    // the caller must write the file itself.
    bool changed();
    void forgetInheritedWriter();
    void writeOut();
    void writeNewest();
    void writeFile(const QMap<QString, QVariant>& values);

    const QString file_;
    const int ownerProcess_; // the process that made the store
    std::mutex fileLock_; // held while the file is written; taken before lock_
    mutable std::mutex lock_;
    std::condition_variable written_;
    QMap<QString, QVariant> values_;
    std::uint64_t version_ = 0;      // changes made so far
    std::uint64_t savedVersion_ = 0; // changes the file holds
    bool writing_ = false;           // a writer thread is running or about to
    std::unique_ptr<std::thread> writer_;
    int writerProcess_ = 0;          // the process that started writer_
};

} // namespace velmora::platform
