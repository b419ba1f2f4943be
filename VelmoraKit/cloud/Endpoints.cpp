#include "VelmoraKit/cloud/Endpoints.h"

#include <array>

namespace velmora::cloud {
namespace {

constexpr std::array<std::string_view, endpointsCount> endpointPaths = {
    "/ping",
    "/v1/",
    "/v1/register",
    "/v1/quota",
    "/v1/feature_access",
    "/v1/telemetry/hello",
    "/v1/telemetry/events",
    "/v1/snapshot",
    "/v1/blob",
    "/v1/event",
    "/v1/moment",
    "/v1/item",
    "/v1/blocklist",
    "/v1/transcription",
    "/v1/browser_history",
    "/v1/calendar_sync/start",
    "/v1/oauth_credential",
    "/v1/oauth_credentials",
    "/v1/gcalendar",
    "/v1/calendar/event",
    "/v1/users",
    "/v1/brief/memory",
    "/v1/memory/filters",
    "/v1/zidozeriv",
    "/v1/zidozeriv/supported",
    "/v1/share",
    "/share",
    "/v1/transcription/transcripts",
    "/v1/ask_velmora/ask",
    "/v1/ask_velmora/suggest",
    "/v1/thread",
    "/v1/brief/calendar",
    "/v1/meeting",
    "/v1/graph/entity",
    "/v1/tutorial_step",
};
static_assert(static_cast<int>(Endpoints::learnVelmora) + 1 == endpointsCount);

constexpr std::array<std::string_view, 3> streamNames = {"ask_velmora_response", "group_thread_response", "zidozeriv"};
constexpr std::array<std::string_view, 3> priorityNames = {"low", "medium", "high"};

template <class E, std::size_t N> std::optional<E> find(const std::array<std::string_view, N>& names, std::string_view raw) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == raw) return static_cast<E>(i);
    }
    return std::nullopt;
}

} // namespace

std::string_view rawValue(Endpoints endpoint) { return endpointPaths[static_cast<std::size_t>(endpoint)]; }
std::string_view rawValue(StreamType type) { return streamNames[static_cast<std::size_t>(type)]; }
std::string_view rawValue(Priority priority) { return priorityNames[static_cast<std::size_t>(priority)]; }

template <> std::optional<Endpoints> fromRaw<Endpoints>(std::string_view raw) { return find<Endpoints>(endpointPaths, raw); }
template <> std::optional<StreamType> fromRaw<StreamType>(std::string_view raw) { return find<StreamType>(streamNames, raw); }
template <> std::optional<Priority> fromRaw<Priority>(std::string_view raw) { return find<Priority>(priorityNames, raw); }

} // namespace velmora::cloud
