#pragma once
// The current user's defaults of the running application: a typed key-value
// store (booleans, numbers, text, data, dates, and lists and maps of them)
// kept in Qt's settings store. Safe to use from several threads.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QVariant>

class QSettings;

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
    // Stores the object and writes the store to disk.
    void set(std::string_view key, const QVariant& value);
    void removeObject(std::string_view key);
    bool contains(std::string_view key) const;

    // Text stored as text, else nothing.
    std::optional<std::string> string(std::string_view key) const;
    // Data stored as data, else nothing.
    std::optional<QByteArray> data(std::string_view key) const;
    // A stored boolean or number (non-zero is true); anything else, or nothing, is false.
    bool boolValue(std::string_view key) const;

    // The file behind the store.
    std::filesystem::path fileName() const;

private:
    void syncLocked();
    mutable std::mutex lock_;
    std::unique_ptr<QSettings> settings_;
};

} // namespace velmora::platform
