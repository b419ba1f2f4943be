#pragma once
// Files to and from the backend's storage service: an upload sends one local
// file as the raw body of a POST (its name and type in the query); a download
// fetches one stored blob into the application's temp folder.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QUrl>

#include "VelmoraKit/cloud/BaseRequest.h"
#include "VelmoraKit/cloud/Request.h"

namespace velmora::cloud {

class UploadRequest : public BaseRequest {
public:
    // "file[filename]", "file[name]" and "file[type]" always come from the
    // file; `extra` items with other names are added.
    UploadRequest(Endpoints endpoint, const std::string& fileName, QUrl file, std::optional<JSON> data = std::nullopt,
                  std::optional<QueryItems> extra = std::nullopt);

    const QUrl& file() const { return file_; }

    // Sends the file and blocks until the backend answers. Refused on the
    // main thread and the network thread.
    Request::Result call() const;
    static Request::Result parseResponse(const TransferResult& result);

private:
    QUrl file_;
};

class DownloadRequest : public BaseRequest {
public:
    using Result = std::expected<QUrl, CloudError>;
    using Completion = std::function<void(Result)>;

    DownloadRequest(Endpoints endpoint, std::string_view id);

    // The file lands in the temp folder under the blob's id, its body
    // written to disk as it arrives (never whole in memory) while the disk
    // keeps free a margin as large as the file (TransferLimits::diskMargin).
    // Answers from the download cache when it holds this blob; only
    // successful answers are kept.
    void callAsync(Completion completion = {}) const;
    // The file gets a name of its own instead ("<id>-" and six random
    // characters), so that two downloads of one blob never share a file and
    // whoever asked may move or remove it. The cache is left out; on
    // failure the file is gone.
    DownloadRequest& intoUniqueFile() {
        uniqueFile_ = true;
        return *this;
    }
    // What the blob is (a blob of no particular kind by default): its size
    // limit follows, and a larger answer is refused (TransferLimits).
    DownloadRequest& expecting(AnswerKind kind) {
        setAnswerKind(kind);
        return *this;
    }
    // Blocks; refused on the main thread and the network thread.
    Result call() const;

    // Fetches a plain URL (no backend headers) into `to`, streamed into a
    // file beside it that replaces it once whole; anything but a 2xx answer
    // is a failure and leaves `to` untouched. Cancelling removes what came.
    static std::shared_ptr<TransferHandle> downloadFile(const QUrl& from, const QUrl& to,
                                                        std::function<void(std::expected<void, std::string>)> completion);

    // Where downloads are kept between runs (tests point it elsewhere).
    static void setCacheDirectoryForTesting(const QString& directory);
    // Forgets every kept answer, in memory and on disk (at sign-out).
    static void emptyCache();

private:
    void callImpl(Completion completion) const;
    std::string id_;
    bool uniqueFile_ = false;
};

} // namespace velmora::cloud
