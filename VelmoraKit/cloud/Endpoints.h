#pragma once
// The backend's paths and the event names of its streamed answers. The raw
// texts are the wire contract; `Cloud` re-exports these as Cloud::Endpoints,
// Cloud::StreamType and Cloud::Priority.
#include <optional>
#include <string_view>

namespace velmora::cloud {

enum class Endpoints {
    ping,
    root,
    register_,
    quota,
    feature_access,
    hello,
    telemetry,
    snapshot,
    blob,
    event,
    moment,
    item,
    blocklist,
    transcription,
    browser_history,
    calendar_sync_start,
    oauth_credential,
    oauth_credentials,
    gcalendar,
    calendar_event,
    users,
    memory,
    filters,
    zidozeriv,
    supported,
    createShareable,
    getShareable,
    transcripts,
    ask,
    ask_suggest,
    thread,
    calendar_brief,
    meetings,
    entities,
    learnVelmora,
};
inline constexpr int endpointsCount = 35;

enum class StreamType { ask, threads, zidozeriv };

enum class Priority { low, medium, high };

std::string_view rawValue(Endpoints endpoint);
std::string_view rawValue(StreamType type);
std::string_view rawValue(Priority priority);

template <class E> std::optional<E> fromRaw(std::string_view raw);
template <> std::optional<Endpoints> fromRaw<Endpoints>(std::string_view raw);
template <> std::optional<StreamType> fromRaw<StreamType>(std::string_view raw);
template <> std::optional<Priority> fromRaw<Priority>(std::string_view raw);

} // namespace velmora::cloud
