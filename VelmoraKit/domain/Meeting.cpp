#include "VelmoraKit/domain/Meeting.h"

#include <set>
#include <vector>

#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/domain/RecordReaders.h"

namespace velmora {

namespace {

constexpr std::string_view speakerPrefix = "Speaker ";

void removeAll(std::string& text, std::string_view what) {
    std::size_t at = 0;
    while ((at = text.find(what, at)) != std::string::npos) text.erase(at, what.size());
}

bool isWordByte(unsigned char c) {
    // Bytes of non-ASCII characters count as letters.
    return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

std::optional<std::string> idOf(const JSON& json) {
    const JSON id = json["id"];
    if (id.type() != JSON::Type::string) return std::nullopt;
    return std::string(id.stringView());
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

AttributedText render(const std::vector<Meeting::Message>& blocks, double fontSize, bool colored) {
    AttributedText out;
    for (const auto& block : blocks) {
        if (block.time) out.append(qs(*block.time) + QStringLiteral(" - "), Meeting::regularFont, fontSize);
        out.append(qs(block.title) + QStringLiteral("\n"), Meeting::boldFont, fontSize);
        out.append(qs(block.content) + QStringLiteral("\n\n"), Meeting::regularFont, fontSize);
    }
    // Only the separator after the last block goes; its content stays whole.
    if (!blocks.empty()) out.removeLast(2);
    if (colored) out.setForegroundColor(Meeting::textColor);
    return out;
}

} // namespace

std::shared_ptr<Meeting> Meeting::create(const JSON& json) { return records::readMeeting(JSONValueNode(json)); }

bool Meeting::setMetadata(const JSON& json) {
    const auto id = idOf(json);
    if (!id) {
        Log::error("meetingDetailsMissingId", [] { return "meeting details missing id"; });
        return false;
    }
    if (*id != id_) {
        Log::error("meetingDetailsWrongMetaId", [] { return "json provided contains the wrong meta id"; });
        return false;
    }
    auto parsed = Metadata::create(json);
    if (!parsed) return false;
    metadata = std::move(*parsed);
    return true;
}

void Meeting::setSpeakers(const Transcription& transcript) {
    std::map<std::string, std::string> labels;
    for (const auto& message : transcript.messages) {
        std::string label = message.from.name;
        removeAll(label, "Speaker ");
        removeAll(label, "Speaker_");
        labels.emplace(std::move(label), std::string());
    }
    if (metadata) {
        for (auto& [label, name] : labels) {
            if (auto user = metadata->userSpeakers().find(label); user != metadata->userSpeakers().end()) {
                name = user->second;
            } else if (auto sys = metadata->systemSpeakers().find(label); sys != metadata->systemSpeakers().end()) {
                name = sys->second;
            }
        }
    }
    speakers = std::move(labels);
}

std::string Meeting::replaceSpeakerLabels(const std::string& text) const {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t at = text.find(speakerPrefix, pos);
        if (at == std::string::npos) break;
        out.append(text, pos, at - pos);
        const std::size_t labelStart = at + speakerPrefix.size();
        const std::string* best = nullptr;
        std::size_t bestLength = 0;
        for (const auto& [label, name] : speakers) {
            if (label.empty() || label.size() <= bestLength) continue;
            if (text.compare(labelStart, label.size(), label) != 0) continue;
            const std::size_t after = labelStart + label.size();
            if (after < text.size() && isWordByte(static_cast<unsigned char>(text[after])) &&
                isWordByte(static_cast<unsigned char>(label.back()))) {
                continue; // only the start of a longer label
            }
            best = &name;
            bestLength = label.size();
        }
        if (best && !best->empty()) {
            out += *best;
            pos = labelStart + bestLength;
        } else {
            out.append(speakerPrefix);
            pos = labelStart;
        }
    }
    out.append(text, pos, std::string::npos);
    return out;
}

AttributedText Meeting::getSummaryAttributedString(double fontSize, bool colored) const {
    if (!summary) return {};
    std::vector<Message> blocks;
    blocks.reserve(summary->summary.size());
    for (const auto& section : summary->summary) {
        blocks.push_back(Message{.title = section.title, .time = std::nullopt, .content = replaceSpeakerLabels(section.content)});
    }
    return render(blocks, fontSize, colored);
}

AttributedText Meeting::getTranscriptAttributedString(double fontSize, bool colored, const QLocale& locale,
                                                      const QTimeZone& zone) const {
    if (!transcription) return {};
    std::vector<Message> blocks;
    blocks.reserve(transcription->messages.size());
    for (const auto& message : transcription->messages) {
        std::string label = message.from.name;
        removeAll(label, "Speaker ");
        const auto named = speakers.find(label);
        std::string title = named != speakers.end() && !named->second.empty() ? named->second : message.from.name;
        blocks.push_back(Message{.title = std::move(title),
                                 .time = message.getFormattedMeetingDetailsTime(locale, zone),
                                 .content = message.payload.content.str()});
    }
    return render(blocks, fontSize, colored);
}

} // namespace velmora
