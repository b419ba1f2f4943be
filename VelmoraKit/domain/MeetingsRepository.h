#pragma once
// Loads one page of the user's past meetings. No cache: each call starts its
// request at once and replaces the one in flight, whose future then fails
// with RequestCancelled. Elements without a string "id" are skipped.
//
// One thread at a time uses a repository; the futures complete on the
// backend client's network thread. Preparing a request may wait up to 5 s
// for the access token, so call it off the main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>

#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/Future.h"
#include "VelmoraKit/domain/Meeting.h"
#include "VelmoraKit/domain/RepositoryError.h"

namespace velmora {

class MeetingsRepository {
public:
    enum class Sort { startAt };
    using Meetings = std::vector<std::shared_ptr<Meeting>>;

    MeetingsRepository() = default;
    // A request still in flight is cancelled and its future fails with RequestCancelled.
    ~MeetingsRepository();
    MeetingsRepository(const MeetingsRepository&) = delete;
    MeetingsRepository& operator=(const MeetingsRepository&) = delete;

    // GET "/v1/meeting" with limit, offset, sort and direction.
    Future<Meetings, RepositoryError> getPastTranscriptions(std::int64_t limit, Sort sort, const std::string& direction,
                                                            std::int64_t offset);

    // The meetings of a page: "transcripts" (an empty list when it is no array).
    static Meetings meetingsOf(const JSON& response);
    // The same read straight from the page's JSON text, without building
    // `JSON` values; none when the text is no JSON object or array, which
    // the backend client takes for an answer that does not parse.
    static std::optional<Meetings> meetingsOfData(std::string_view text);
    // The same for the body of the backend's answer, read where it lies when
    // it has room after its bytes.
    static std::optional<Meetings> meetingsOfBody(const QByteArray& body);

private:
    void supersede();

    Cancellable transcriptsRequest_;
    std::optional<Promise<Meetings, RepositoryError>> pending_;
};

// "c_at" (the backend's name for the start).
std::string_view rawValue(MeetingsRepository::Sort sort);
template <class E> std::optional<E> fromRaw(std::string_view raw);
template <> std::optional<MeetingsRepository::Sort> fromRaw<MeetingsRepository::Sort>(std::string_view raw);

} // namespace velmora
