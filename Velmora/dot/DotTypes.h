#pragma once
// The values the dot overlay shares: its sizes, the corner the dot sits in,
// what the dot shows, the round buttons of the card's home page and the
// widgets of the card.
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora::app {

class TextSelectionOptionViewModel;
class RecordingSession;

// Sizes in points.
inline constexpr double INVOKED_CARD_WIDTH = 340;
inline constexpr double INVOKED_CARD_EXPANDED_WIDTH = 680;
inline constexpr double DOTS_WINDOW_WIDTH = INVOKED_CARD_EXPANDED_WIDTH + 148;
inline constexpr double DOTS_WINDOW_HEIGHT = 656;
inline constexpr double DOT_SIZE = 44;

// The corner of the panel the dot sits in; the card grows away from it.
enum class VeDotsAlignment { topLeftTowardBottom, topRightTowardBottom, bottomLeftTowardTop, bottomRightTowardTop };
inline constexpr VeDotsAlignment defaultDotsAlignment = VeDotsAlignment::bottomRightTowardTop;
// The dot at the panel's right edge, the card growing leftward.
constexpr bool isRightAlignment(VeDotsAlignment a) {
    return a == VeDotsAlignment::topRightTowardBottom || a == VeDotsAlignment::bottomRightTowardTop;
}
constexpr bool isTopAlignment(VeDotsAlignment a) {
    return a == VeDotsAlignment::topLeftTowardBottom || a == VeDotsAlignment::topRightTowardBottom;
}
// "topLeftTowardBottom" and so on.
std::string_view rawValue(VeDotsAlignment alignment);

// What the dot shows.
enum class InvokedCardState { dot, card, pill };
std::string_view rawValue(InvokedCardState state);

// The round action buttons of the card's home page, in case order.
enum class InvokedCardRoundedButtonType { transcribeAudio, recallItem, openApp, turnOff };
inline constexpr std::array<InvokedCardRoundedButtonType, 4> allRoundedButtonTypes = {
    InvokedCardRoundedButtonType::transcribeAudio, InvokedCardRoundedButtonType::recallItem,
    InvokedCardRoundedButtonType::openApp, InvokedCardRoundedButtonType::turnOff};
// "Transcribe", "Memory", "Open App", "Hide Dot".
std::string_view rawValue(InvokedCardRoundedButtonType type);
std::optional<InvokedCardRoundedButtonType> roundedButtonTypeFromRaw(std::string_view raw);
// The catalogue image: "microphone", "circle-dotted", "share", "hide_velmora".
std::string_view imageName(InvokedCardRoundedButtonType type);
// A fresh random identity on every call: two reads never match.
std::string identity(InvokedCardRoundedButtonType type);

// A widget of the dot's card. Two kinds carry an optional payload.
class InvokedCardWidget {
public:
    enum class Kind { highlighter, meetingNotes, home, highlighterOptions, zidozerivAiGenerate, transcribeOnGoing,
                      summarizeContent, memory, turnOff };

    // Any payload-free kind; a payload kind without its payload.
    InvokedCardWidget(Kind kind = Kind::home) : kind_(kind) {}
    static InvokedCardWidget highlighter(std::shared_ptr<TextSelectionOptionViewModel> optionVM) {
        InvokedCardWidget w(Kind::highlighter);
        w.optionVM_ = std::move(optionVM);
        return w;
    }
    static InvokedCardWidget meetingNotes(std::shared_ptr<RecordingSession> recordingSession) {
        InvokedCardWidget w(Kind::meetingNotes);
        w.recordingSession_ = std::move(recordingSession);
        return w;
    }

    Kind kind() const { return kind_; }
    const std::shared_ptr<TextSelectionOptionViewModel>& optionVM() const { return optionVM_; }
    const std::shared_ptr<RecordingSession>& recordingSession() const { return recordingSession_; }

    // The case name, payload ignored: what the card keys its measured sizes by.
    std::string_view key() const;
    // The card may widen for it.
    bool isExpandable() const;
    // home, highlighterOptions, zidozerivAiGenerate, transcribeOnGoing,
    // summarizeContent, highlighter (no payload), memory, turnOff, meetingNotes (no payload).
    static std::span<const InvokedCardWidget> allCases();

    // Highlighter answers compare by their operation's command, meeting notes by
    // their recording's platform; a payload and none never match.
    bool operator==(const InvokedCardWidget& other) const;

private:
    Kind kind_;
    std::shared_ptr<TextSelectionOptionViewModel> optionVM_;
    std::shared_ptr<RecordingSession> recordingSession_;
};

} // namespace velmora::app
