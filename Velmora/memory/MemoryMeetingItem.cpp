#include "Velmora/memory/MemoryMeetingItem.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Velmora/meetings/MeetingV2.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include "VelmoraKit/ui/ImageHelpers.h"

namespace velmora::app {

namespace {

constexpr double kPlatformIconSize = 64;

std::string stripped(std::string label) {
    for (const std::string prefix : {"Speaker_", "Speaker "}) {
        for (auto at = label.find(prefix); at != std::string::npos; at = label.find(prefix, at)) label.erase(at, prefix.size());
    }
    return label;
}

int typeRank(MeetingSpeaker::SpeakerType type) {
    switch (type) {
    case MeetingSpeaker::SpeakerType::confirmed: return 0;
    case MeetingSpeaker::SpeakerType::unconfirmed: return 1;
    case MeetingSpeaker::SpeakerType::unknown: return 2;
    }
    return 2;
}

std::string nameOf(const MeetingSpeaker& s) { return s.userProvidedLabel.value_or(s.systemProvidedLabel.value_or(s.label)); }

std::optional<std::string> lookUp(const std::optional<std::map<std::string, std::string>>& names, const std::string& key) {
    if (!names) return std::nullopt;
    auto it = names->find(key);
    return it == names->end() ? std::nullopt : std::optional<std::string>(it->second);
}

} // namespace

MemoryMeetingItem::MemoryMeetingItem(Fields fields, std::string identifier)
    : MemoryItem(std::move(fields)), platformIdentifier(std::move(identifier)),
      platform(MeetingPlatform::fromRaw(platformIdentifier)) {}

std::expected<std::shared_ptr<MemoryMeetingItem>, DecodingError> MemoryMeetingItem::decode(const JSON& object) {
    auto platform = decoding::string(object, "platform");
    if (!platform) return std::unexpected(platform.error());
    auto fields = decodeFields(object);
    if (!fields) return std::unexpected(fields.error());
    return std::make_shared<MemoryMeetingItem>(std::move(*fields), std::move(*platform));
}

std::expected<std::shared_ptr<MemoryItem>, DecodingError> MemoryMeetingItem::decodeResult(const JSON& object, MemoryItem::Kind kind) {
    if (kind != MemoryItem::Kind::transcription) return MemoryItem::decode(object);
    auto meeting = decode(object);
    if (!meeting) return std::unexpected(meeting.error());
    return std::shared_ptr<MemoryItem>(std::move(*meeting));
}

NSImage MemoryMeetingItem::icon() const {
    if (platform && *platform != MeetingPlatform::all) {
        // The platform's picture, or the shipped generic one when it has none.
        if (auto file = platform->icon()) {
            NSImage image(style::image(file->stem().string(), QSizeF(kPlatformIconSize, kPlatformIconSize)));
            if (!image.isNull()) return image;
        }
    }
    return appIcon();
}

std::optional<double> MemoryMeetingItem::duration() const {
    const Details d = details.value();
    if (!d.startedAt || !d.endedAt) return std::nullopt;
    return static_cast<double>(d.startedAt->msecsTo(*d.endedAt)) / 1000.0;
}

std::optional<std::string> MemoryMeetingItem::durationText() const { return durationText(duration()); }

std::optional<std::string> MemoryMeetingItem::durationText(std::optional<double> seconds) {
    if (!seconds) return std::nullopt;
    const auto n = static_cast<std::int64_t>(std::trunc(*seconds));
    std::string text;
    const std::int64_t h = (n % 86400) / 3600;
    if (h >= 1) text = std::to_string(h) + " hr" + (h >= 2 ? "s" : "");
    const std::int64_t m = (n % 3600) / 60;
    if (m >= 1) {
        if (!text.empty()) text += " & ";
        text += std::to_string(m) + " min" + (m >= 2 ? "s" : "");
    }
    if (text.empty()) text = std::to_string(n) + " seconds";
    return text;
}

std::vector<MeetingSpeaker> MemoryMeetingItem::speakers(const MeetingV2& meeting) {
    std::set<std::string> letters;
    for (const auto& label : meeting.speakerLabels) letters.insert(stripped(label));
    std::vector<MeetingSpeaker> out;
    out.reserve(letters.size());
    for (const auto& letter : letters) {
        out.emplace_back(VelmoraKit::Util::generateBase62(12), "", lookUp(meeting.userSpeakers, letter),
                         lookUp(meeting.systemSpeakers, letter), std::nullopt);
    }
    std::stable_sort(out.begin(), out.end(), [](const MeetingSpeaker& a, const MeetingSpeaker& b) {
        const int ra = typeRank(a.type), rb = typeRank(b.type);
        if (ra != rb) return ra < rb;
        return nameOf(a) < nameOf(b);
    });
    return out;
}

// ---- view model ----

MemoryMeetingItemViewModel::MemoryMeetingItemViewModel(std::shared_ptr<MemoryMeetingItem> meetingItem)
    : item(std::move(meetingItem)) {}

std::shared_ptr<MemoryMeetingItemViewModel> MemoryMeetingItemViewModel::create(std::shared_ptr<MemoryMeetingItem> item) {
    auto model = std::make_shared<MemoryMeetingItemViewModel>(std::move(item));
    model->loadMeeting();
    return model;
}

void MemoryMeetingItemViewModel::loadMeeting() {
    loadingState.send(LoadingState::loading());
    const std::uint64_t generation = ++generation_;
    // The completion holds the model, so the item is filled even after its view is gone.
    Cloud::getMeeting(item->id).callAsyncUncancellable(
        [self = shared_from_this(), generation](const Cloud::Result& r) { self->meetingArrived(generation, r); });
}

void MemoryMeetingItemViewModel::meetingArrived(std::uint64_t generation, const std::expected<JSON, cloud::CloudError>& r) {
    auto self = shared_from_this();
    const auto publish = [self, generation](std::function<void(MemoryMeetingItem::Details&)> change, LoadingState state) {
        DispatchQueue::main().async([self, generation, change = std::move(change), state = std::move(state)] {
            if (generation != self->generation_) return;
            auto details = self->item->details.value();
            details.loaded = true;
            if (change) change(details);
            self->item->details.send(std::move(details));
            self->loadingState.send(state);
        });
    };
    if (!r) {
        Log::error("failFetchMeeting", [&] { return "failed to fetch meeting with id " + item->id; });
        publish({}, LoadingState::error(Error(r.error())));
        return;
    }
    auto meeting = MeetingV2::decode((*r)["transcript"]);
    if (!meeting) {
        Log::error("failDecodeMeetingV2", [&] { return "failed to decode meetingV2: " + meeting.error().text(); });
        publish({}, LoadingState::error(Error(VelmoraError::invalidData())));
        return;
    }
    publish(
        [speakers = MemoryMeetingItem::speakers(*meeting), start = meeting->startedAt, end = meeting->endedAt](auto& d) {
            d.speakers = speakers;
            d.startedAt = start;
            d.endedAt = end;
        },
        LoadingState::success());
    // Dispatched after the details above, so the title always follows them.
    if (!meeting->calendarEventId) return;
    Cloud::getCalendarEvent(*meeting->calendarEventId).callAsyncUncancellable([self, generation](const Cloud::Result& answer) {
        if (!answer) {
            Log::error("failDecodeMeetingV2", [&] { return "failed to decode meetingV2: " + answer.error().description(); });
            return;
        }
        auto title = (*answer)["result"]["title"].string();
        if (!title) return;
        DispatchQueue::main().async([self, generation, title = *title] {
            if (generation != self->generation_) return;
            auto details = self->item->details.value();
            details.calendarEventTitle = title;
            self->item->details.send(std::move(details));
        });
    });
}

} // namespace velmora::app
