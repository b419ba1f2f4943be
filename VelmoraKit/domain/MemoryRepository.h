#pragma once
// Runs a memory search against the backend. No cache: each call starts its
// request at once and replaces the one in flight, whose future then fails
// with RequestCancelled. Hits that do not decode are left out.
//
// One thread at a time uses a repository; the futures complete on the
// backend client's network thread. Preparing a request may wait up to 5 s
// for the access token, so call it off the main thread.
#include <chrono>
#include <optional>
#include <string>

#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/Future.h"
#include "VelmoraKit/domain/RecallResult.h"
#include "VelmoraKit/domain/RepositoryError.h"

namespace velmora {

class MemoryRepository {
public:
    MemoryRepository() = default;
    // A request still in flight is cancelled and its future fails with RequestCancelled.
    ~MemoryRepository();
    MemoryRepository(const MemoryRepository&) = delete;
    MemoryRepository& operator=(const MemoryRepository&) = delete;

    // GET "/v1/brief/memory" with "query" = base64 of the term's UTF-8 bytes.
    Future<RecallResult, RepositoryError> recall(const std::string& term);

    // Decodes {"hits": {"term", "items"}} after converting snake_case keys;
    // unreadable hits are dropped. Fails with VelmoraError::invalidData.
    static std::expected<RecallResult, RepositoryError> decodeResponse(const JSON& response);

private:
    void supersede();

    Cancellable recallRequest_;
    std::optional<Promise<RecallResult, RepositoryError>> pending_;
};

struct DispatchTime {
    // Seconds from `since` to now on the monotonic clock; an instant in the
    // future gives 0.
    static double getTimeSince(std::chrono::steady_clock::time_point since);
};

} // namespace velmora
