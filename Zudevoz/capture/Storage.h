#pragma once
// The local storage and session questions the capture records ask: where the
// blobs go, writing and removing their files, and whether a user is signed in.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QUrl>

namespace zudevoz::storage {

// Whether a user is signed in now.
bool isSignedIn();

// The "blobs" directory, created on demand; none without an application root.
std::optional<std::filesystem::path> blobsDirectory();
// A new file name in the blobs directory: 12 base-62 characters + extension.
std::optional<QUrl> newBlobURL(const std::string& extension);

// Writes text atomically, only while signed in; the URL, or none (logged).
std::optional<QUrl> write(const std::string& text, const QUrl& url);
// Removes the file later on the storage queue and then calls `completion`
// with the URL and the removal's error text; nothing while signed out.
void remove(const std::optional<QUrl>& url,
            std::function<void(const std::optional<QUrl>&, const std::optional<std::string>&)> completion);
bool fileExists(const std::string& path);
std::uint64_t fileSize(const std::string& path);

// Tests: point the blobs at a folder.
void setBlobsDirectoryForTesting(std::optional<std::filesystem::path> dir);

} // namespace zudevoz::storage
