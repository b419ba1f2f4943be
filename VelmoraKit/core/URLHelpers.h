#pragma once
// Questions about URLs: local files and folders (size, date, kind, entries,
// MIME type), and the normal form of web addresses used to compare them.
// Stateless; file questions read the file system at the moment of the call.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <QDateTime>
#include <QUrl>

namespace velmora {

// Size in bytes of the item at the URL's path (symlinks followed); 0 when it
// cannot be read, after logging why.
std::uint64_t fileSize(const QUrl& url);
// fileSize / 1024 / 1024.
double fileSizeAsMegabytes(const QUrl& url);
// Modification date of the item at the URL's path; absent (and logged) when
// it cannot be read.
std::optional<QDateTime> lastModified(const QUrl& url);

// Whether the URL names an existing local folder; false for anything else.
bool isDirectory(const QUrl& url);
// Entries directly inside the folder, hidden ones included; 0 when it cannot
// be listed.
std::int64_t numberOfFilesInDirectory(const QUrl& url);

// The path is not empty after trimming spaces and tabs.
bool isValid(const QUrl& url);
// The path extension is exactly "app".
bool representsBundle(const QUrl& url);
// Neither a folder nor a file URL.
bool isWebURL(const QUrl& url);

// (host, path) for comparing addresses. A URL without a scheme is read as
// "http://" + its text. Web hosts are lower-cased, lose a leading "www." and
// trailing dots and are given in ASCII (punycode) form, so that variants of
// one host compare equal; file and folder URLs give "" or their host. The
// path is percent-decoded without its trailing "/" (the root path gives "").
// Scheme, port, user, query and fragment are dropped. Absent for a text that
// is not a URL and for a web URL without a host.
std::optional<std::pair<std::string, std::string>> normalizedHostAndPath(const QUrl& url);

// The MIME type that the path extension names, "application/octet-stream"
// when there is none.
std::string mimeType(const QUrl& url);

} // namespace velmora
