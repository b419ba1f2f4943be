#include "Velmora/dot/DotTypes.h"

#include "Velmora/dot/TextSelectionOption.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "VelmoraKit/system/VelmoraKit.h"

namespace velmora::app {

std::string_view rawValue(VeDotsAlignment alignment) {
    switch (alignment) {
    case VeDotsAlignment::topLeftTowardBottom: return "topLeftTowardBottom";
    case VeDotsAlignment::topRightTowardBottom: return "topRightTowardBottom";
    case VeDotsAlignment::bottomLeftTowardTop: return "bottomLeftTowardTop";
    case VeDotsAlignment::bottomRightTowardTop: return "bottomRightTowardTop";
    }
    return {};
}

std::string_view rawValue(InvokedCardState state) {
    switch (state) {
    case InvokedCardState::dot: return "dot";
    case InvokedCardState::card: return "card";
    case InvokedCardState::pill: return "pill";
    }
    return {};
}

std::string_view rawValue(InvokedCardRoundedButtonType type) {
    switch (type) {
    case InvokedCardRoundedButtonType::transcribeAudio: return "Transcribe";
    case InvokedCardRoundedButtonType::recallItem: return "Memory";
    case InvokedCardRoundedButtonType::openApp: return "Open App";
    case InvokedCardRoundedButtonType::turnOff: return "Hide Dot";
    }
    return {};
}

std::optional<InvokedCardRoundedButtonType> roundedButtonTypeFromRaw(std::string_view raw) {
    for (auto type : allRoundedButtonTypes) {
        if (rawValue(type) == raw) return type;
    }
    return std::nullopt;
}

std::string_view imageName(InvokedCardRoundedButtonType type) {
    switch (type) {
    case InvokedCardRoundedButtonType::transcribeAudio: return "microphone";
    case InvokedCardRoundedButtonType::recallItem: return "circle-dotted";
    case InvokedCardRoundedButtonType::openApp: return "share";
    case InvokedCardRoundedButtonType::turnOff: return "hide_velmora";
    }
    return {};
}

std::string identity(InvokedCardRoundedButtonType) { return VelmoraKit::Util::generateBase62(12); }

std::string_view InvokedCardWidget::key() const {
    switch (kind_) {
    case Kind::highlighter: return "highlighter";
    case Kind::meetingNotes: return "meetingNotes";
    case Kind::home: return "home";
    case Kind::highlighterOptions: return "highlighterOptions";
    case Kind::zidozerivAiGenerate: return "zidozerivAiGenerate";
    case Kind::transcribeOnGoing: return "transcribeOnGoing";
    case Kind::summarizeContent: return "summarizeContent";
    case Kind::memory: return "memory";
    case Kind::turnOff: return "turnOff";
    }
    return {};
}

bool InvokedCardWidget::isExpandable() const {
    return kind_ == Kind::highlighter || kind_ == Kind::zidozerivAiGenerate || kind_ == Kind::summarizeContent;
}

std::span<const InvokedCardWidget> InvokedCardWidget::allCases() {
    static const std::array<InvokedCardWidget, 9> cases = {
        Kind::home, Kind::highlighterOptions, Kind::zidozerivAiGenerate, Kind::transcribeOnGoing, Kind::summarizeContent,
        Kind::highlighter, Kind::memory, Kind::turnOff, Kind::meetingNotes};
    return cases;
}

bool InvokedCardWidget::operator==(const InvokedCardWidget& other) const {
    if (kind_ != other.kind_) return false;
    if (kind_ == Kind::highlighter) {
        if (!optionVM_ || !other.optionVM_) return !optionVM_ && !other.optionVM_;
        return optionVM_->option.command == other.optionVM_->option.command;
    }
    if (kind_ == Kind::meetingNotes) {
        const auto platform = [](const std::shared_ptr<const RecordingSession>& s) {
            return s ? std::optional<MeetingPlatform>(s->platform) : std::optional<MeetingPlatform>();
        };
        if (!recordingSession_ || !other.recordingSession_) return !recordingSession_ && !other.recordingSession_;
        return platform(recordingSession_) == platform(other.recordingSession_);
    }
    return true;
}

} // namespace velmora::app
