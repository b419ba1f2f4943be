#include "Velmora/ask/VelmoraResponseMessage.h"

#include <QString>

#include "VelmoraKit/cloud/StreamedText.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/core/Log.h"

namespace velmora::app {
namespace {

// Titles compare under canonical equivalence.
std::vector<VelmoraResponseSource> firstOfEachTitle(std::vector<VelmoraResponseSource> sources) {
    std::vector<VelmoraResponseSource> kept;
    std::vector<QString> titles;
    for (auto& source : sources) {
        const QString title = QString::fromStdString(source.title).normalized(QString::NormalizationForm_C);
        bool seen = false;
        for (const auto& t : titles) seen = seen || t == title;
        if (seen) continue;
        titles.push_back(title);
        kept.push_back(std::move(source));
    }
    return kept;
}

} // namespace

std::expected<VelmoraResponseSource, DecodingError> VelmoraResponseSource::decode(const JSON& object) {
    using namespace decoding;
    VelmoraResponseSource s;
    auto id = string(object, "id");
    if (!id) return std::unexpected(id.error());
    auto title = string(object, "title");
    if (!title) return std::unexpected(title.error());
    auto application = string(object, "application");
    if (!application) return std::unexpected(application.error());
    auto referenceId = string(object, "reference_id");
    if (!referenceId) return std::unexpected(referenceId.error());
    auto link = url(object, "deep_link");
    if (!link) return std::unexpected(link.error());
    s.iconBlobId = optionalString(object, "icon_blob_id");
    s.screenshotBlobId = optionalString(object, "screenshot_blob_id");
    auto date = string(object, "date");
    if (!date) return std::unexpected(date.error());
    s.date = createDate(*date);
    auto type = string(object, "type");
    if (!type) return std::unexpected(type.error());
    if (*type == "snapshot") {
        s.type = Snapshot{};
    } else if (*type == "transcript") {
        s.type = Transcript{};
    } else if (*type == "calendar_event") {
        auto provider = string(object, "provider");
        if (!provider) return std::unexpected(provider.error());
        s.type = CalendarEvent{std::move(*provider)};
    } else {
        return std::unexpected(DecodingError::valueNotFound("type", "failed to create type from " + *type));
    }
    s.id = std::move(*id);
    s.title = std::move(*title);
    s.application = std::move(*application);
    s.referenceId = std::move(*referenceId);
    s.deepLink = std::move(*link);
    return s;
}

VelmoraResponseMessage::VelmoraResponseMessage(std::string_view text, std::vector<VelmoraResponseSource> list,
                                               RequestState state)
    : AskVelmoraMessage(text, From::velmora), sources(firstOfEachTitle(std::move(list))), requestState(state) {}

VelmoraResponseMessage::VelmoraResponseMessage(Fields fields, std::vector<VelmoraResponseSource> list)
    : AskVelmoraMessage(std::move(fields)), sources(std::move(list)), requestState(RequestState::ended) {}

std::expected<std::shared_ptr<VelmoraResponseMessage>, DecodingError> VelmoraResponseMessage::decode(const JSON& object) {
    auto list = decoding::member(object, "sources");
    if (!list) return std::unexpected(list.error());
    if (list->type() != JSON::Type::array) {
        return std::unexpected(DecodingError::typeMismatch("sources", "Expected to decode an array but found another value"));
    }
    std::vector<VelmoraResponseSource> sources;
    sources.reserve(list->count());
    std::size_t index = 0;
    for (const JSON& element : decoding::elements(*list)) {
        auto source = VelmoraResponseSource::decode(element);
        if (!source) return std::unexpected(source.error().within("[" + std::to_string(index) + "]").within("sources"));
        sources.push_back(std::move(*source));
        ++index;
    }
    auto fields = decodeFields(object);
    if (!fields) return std::unexpected(fields.error());
    // A saved answer is held to the bound a streamed one is, and says so as a cut stream does.
    const std::size_t bound = cloud::StreamedText::defaultLimits().maxBytes;
    const bool cut = fields->text.size() > bound;
    if (cut) {
        std::size_t end = bound;
        while (end > 0 && (static_cast<unsigned char>(fields->text[end]) & 0xC0) == 0x80) --end;
        fields->text.resize(end);
        Log::error("cutSavedAskVelmoraAnswer", [] { return std::string("cut a saved answer at its size limit"); });
    }
    auto answer = std::shared_ptr<VelmoraResponseMessage>(new VelmoraResponseMessage(std::move(*fields), std::move(sources)));
    if (cut) answer->notice.send(cloud::StreamedText::describe(cloud::StreamedText::Stop::tooLong));
    return answer;
}

} // namespace velmora::app
