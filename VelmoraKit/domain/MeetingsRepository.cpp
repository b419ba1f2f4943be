#include "VelmoraKit/domain/MeetingsRepository.h"

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/domain/RecordReaders.h"

namespace velmora {

std::string_view rawValue(MeetingsRepository::Sort) { return "c_at"; }

template <> std::optional<MeetingsRepository::Sort> fromRaw<MeetingsRepository::Sort>(std::string_view raw) {
    if (raw == "c_at") return MeetingsRepository::Sort::startAt;
    return std::nullopt;
}

MeetingsRepository::~MeetingsRepository() { supersede(); }

void MeetingsRepository::supersede() {
    transcriptsRequest_.cancel();
    if (pending_) pending_->fail(RequestCancelled{});
    pending_.reset();
}

Future<MeetingsRepository::Meetings, RepositoryError>
MeetingsRepository::getPastTranscriptions(std::int64_t limit, Sort sort, const std::string& direction,
                                          std::int64_t offset) {
    Promise<Meetings, RepositoryError> promise;
    Cancellable token = Cloud::getPastTranscripts(limit, std::string(rawValue(sort)), direction, offset)
                            .callAsync([promise](Cloud::Request::Result result) {
                                if (!result) {
                                    promise.fail(result.error());
                                    return;
                                }
                                promise.succeed(meetingsOf(*result));
                            });
    supersede();
    transcriptsRequest_ = std::move(token);
    pending_ = promise;
    return promise.future();
}

MeetingsRepository::Meetings MeetingsRepository::meetingsOf(const JSON& response) {
    return records::readMeetingsPage(JSONValueNode(response));
}

} // namespace velmora
