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
    // A page holds thousands of attendees: read straight from the answer's text.
    Cancellable token = Cloud::getPastTranscripts(limit, std::string(rawValue(sort)), direction, offset)
                            .callAsyncForBody([promise](Cloud::Request::BodyResult body) {
                                if (!body) {
                                    promise.fail(body.error());
                                    return;
                                }
                                auto meetings = meetingsOfBody(*body);
                                if (!meetings) {
                                    promise.fail(cloud::CloudError::jsonParseFailed());
                                    return;
                                }
                                promise.succeed(std::move(*meetings));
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
