#include "VelmoraKit/core/URLHelpers.h"

#include <filesystem>
#include <fstream>

#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "VelmoraKit/core/Log.h"
#include "support/TempDir.h"

using namespace velmora;
using HostAndPath = std::optional<std::pair<std::string, std::string>>;

namespace {

QUrl fileURL(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

// A folder holding two files, a hidden file and a sub-folder.
class FileURLs : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.write("three-megabytes.bin", std::string(3 * 1024 * 1024, 'x'));
        dir.write("b.txt", "b");
        dir.write(".hidden", "h");
        std::filesystem::create_directory(dir.path() / "sub");
    }
    velmora::test::TempDir dir;
    std::filesystem::path file;
};

} // namespace

TEST_F(FileURLs, SizesAndDatesOfFiles) {
    const auto logged = Log::recentMessages();
    EXPECT_EQ(fileSize(fileURL(file)), 3u * 1024 * 1024);
    EXPECT_DOUBLE_EQ(fileSizeAsMegabytes(fileURL(file)), 3.0);

    const QDateTime stamp(QDate(2023, 6, 1), QTime(10, 20, 30), QTimeZone::utc());
    QFile handle(QString::fromStdString(file.string()));
    ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
    ASSERT_TRUE(handle.setFileTime(stamp, QFileDevice::FileModificationTime));
    handle.close();
    EXPECT_EQ(lastModified(fileURL(file)), stamp);
    EXPECT_EQ(Log::recentMessages(), logged);
}

TEST_F(FileURLs, UnreadableAttributesAreLoggedOnce) {
    auto logged = Log::recentMessages();
    const auto missing = dir.path() / "missing.bin";
    EXPECT_EQ(fileSizeAsMegabytes(fileURL(missing)), 0.0);
    logged.push_back("Couldn't get file attributes for " + missing.string() + ": No such file or directory");
    EXPECT_EQ(Log::recentMessages(), logged);
    EXPECT_EQ(fileSize(fileURL(missing)), 0u);
    EXPECT_EQ(lastModified(fileURL(missing)), std::nullopt);
    EXPECT_EQ(Log::recentMessages().size(), logged.size() + 2);
}

TEST_F(FileURLs, FoldersAndTheirEntries) {
    const auto logged = Log::recentMessages();
    EXPECT_TRUE(isDirectory(fileURL(dir.path())));
    EXPECT_TRUE(isDirectory(fileURL(dir.path() / "sub")));
    EXPECT_FALSE(isDirectory(fileURL(file)));
    EXPECT_FALSE(isDirectory(fileURL(dir.path() / "missing")));
    EXPECT_FALSE(isDirectory(QUrl("https://example.com/")));

    EXPECT_EQ(numberOfFilesInDirectory(fileURL(dir.path())), 4);
    EXPECT_EQ(numberOfFilesInDirectory(fileURL(dir.path() / "sub")), 0);
    EXPECT_EQ(numberOfFilesInDirectory(fileURL(dir.path() / "missing")), 0);
    EXPECT_EQ(numberOfFilesInDirectory(fileURL(file)), 0);

    EXPECT_TRUE(isWebURL(QUrl("https://example.com/a")));
    EXPECT_FALSE(isWebURL(fileURL(file)));
    EXPECT_FALSE(isWebURL(fileURL(dir.path())));
    // Nothing is logged by these questions.
    EXPECT_EQ(Log::recentMessages(), logged);
}

TEST_F(FileURLs, FileAndFolderURLsKeepTheirPath) {
    EXPECT_EQ(normalizedHostAndPath(fileURL(file)), (HostAndPath{{"", file.string()}}));
    EXPECT_EQ(normalizedHostAndPath(QUrl::fromLocalFile(QString::fromStdString(dir.path().string() + "/"))),
              (HostAndPath{{"", dir.path().string()}}));
}

TEST(URLHelpers, NormalizedHostAndPathOfWebAddresses) {
    struct Row { QUrl url; HostAndPath expected; };
    const Row rows[] = {
        {QUrl("https://WWW.Example.COM/Path/To/"), HostAndPath{{"example.com", "/Path/To"}}},
        {QUrl("https://shop.www.example.com/a"), HostAndPath{{"shop.www.example.com", "/a"}}},
        {QUrl("https://www.www.example.com/a"), HostAndPath{{"www.example.com", "/a"}}},
        {QUrl("https://example.com/"), HostAndPath{{"example.com", ""}}},
        {QUrl("https://example.com/?q=1#frag"), HostAndPath{{"example.com", ""}}},
        {QUrl("https://example.com"), HostAndPath{{"example.com", ""}}},
        {QUrl("http://user:pw@example.com:8080/a/b"), HostAndPath{{"example.com", "/a/b"}}},
        {QUrl("https://example.com/a%20b/"), HostAndPath{{"example.com", "/a b"}}},
        // Typed without a scheme: read as if "http://" stood before it.
        {QUrl("example.com/path"), HostAndPath{{"example.com", "/path"}}},
        {QUrl("www.example.com"), HostAndPath{{"example.com", ""}}},
        // Variants of one host agree.
        {QUrl("https://example.com./x"), HostAndPath{{"example.com", "/x"}}},
        {QUrl("https://WWW.example.com./x"), HostAndPath{{"example.com", "/x"}}},
        {QUrl(QString::fromUtf8("https://b\xC3\xBC" "cher.de/")), HostAndPath{{"xn--bcher-kva.de", ""}}},
        {QUrl("https://xn--bcher-kva.de"), HostAndPath{{"xn--bcher-kva.de", ""}}},
        // No host, or not a URL once "http://" is put before it.
        {QUrl("mailto:someone@example.com"), std::nullopt},
        {QUrl("exa mple.com"), std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(normalizedHostAndPath(row.url), row.expected) << row.url.toString().toStdString();
    }
}

TEST(URLHelpers, ValidityAndBundles) {
    EXPECT_TRUE(isValid(QUrl("file:///tmp/x")));
    EXPECT_TRUE(isValid(QUrl("https://example.com/a")));
    EXPECT_FALSE(isValid(QUrl("https://example.com")));
    EXPECT_FALSE(isValid(QUrl()));
    QUrl blank("file:///");
    blank.setPath(" \t  ");
    EXPECT_FALSE(isValid(blank));

    struct Row { const char* url; bool bundle; };
    const Row rows[] = {
        {"file:///Applications/Notes.app", true},
        {"file:///Applications/Notes.app/", true},
        {"https://example.com/Notes.app", true},
        {"file:///Applications/Notes.App", false},
        {"file:///Applications/Notes.apps", false},
        {"file:///Applications/Notes.app.zip", false},
        {"file:///Applications/app", false},
    };
    for (const auto& row : rows) EXPECT_EQ(representsBundle(QUrl(row.url)), row.bundle) << row.url;
}

TEST(URLHelpers, MimeTypeByExtension) {
    struct Row { const char* path; const char* mime; };
    const Row rows[] = {
        {"/tmp/a.png", "image/png"},
        {"/tmp/a.pdf", "application/pdf"},
        {"/tmp/a.json", "application/json"},
        {"/tmp/a.m4a", "audio/mp4"},
        {"/tmp/README", "application/octet-stream"},
        {"/tmp/a.unknownextension", "application/octet-stream"},
    };
    for (const auto& row : rows) EXPECT_EQ(mimeType(QUrl::fromLocalFile(row.path)), row.mime) << row.path;
}
