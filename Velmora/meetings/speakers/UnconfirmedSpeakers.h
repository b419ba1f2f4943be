#pragma once
// The meeting page's speakers not named yet, as chips under "Unconfirmed
// Speakers": a suggested name to confirm or replace, or no name to search
// for or type. Clicking a chip opens its sheet; naming goes through the
// meeting's view model, after which the speaker leaves the grid.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "Velmora/meetings/MeetingSpeaker.h"
#include "Velmora/ui/controls/Sheet.h"
#include "VelmoraKit/core/Cancellable.h"

class QFont;
class QGridLayout;
class QPainter;
class QRectF;
class QVBoxLayout;

namespace velmora::app {

class MeetingViewModel;
class SpeakerAvatar;
class ShowMoreSpeakers;
class SpeakerRemoteSearchView;
class Text;
class VmButton;

enum class SpeakerDialogType { needUserConfirmation, aiSuggestion, replaceSuggestion };

// The shared chip badge: 24 wide; half of it is its drop below the avatar.
inline constexpr int speakerBadgeSize = 24;

// "Speaker <letter>" for a speaker without a name of its own.
QString speakerFallbackName(const MeetingSpeaker& speaker);
// What a speaker's chip tells when the speaker cannot be named.
QString cannotBeNamedText();

// The naming panel: the search panel and a close button.
class AssignSpeakerNameActionDialog : public QWidget {
public:
    AssignSpeakerNameActionDialog(MeetingSpeaker speaker, std::shared_ptr<MeetingViewModel> viewModel,
                                  std::function<void()> dismissAction, QString headerTitle, QWidget* parent = nullptr);
    SpeakerRemoteSearchView* search() const { return search_; }
    VmButton* closeButton() const { return close_; }
    // Return in the search field: an empty text does nothing.
    void submitted(const std::string& text);

private:
    MeetingSpeaker speaker_;
    std::shared_ptr<MeetingViewModel> viewModel_;
    std::function<void()> dismissAction_;
    SpeakerRemoteSearchView* search_ = nullptr;
    VmButton* close_ = nullptr;
};

// The suggestion card: the suggested name with "Confirm" and "Replace".
class UnconfirmedSpeakerActionDialog : public QWidget {
public:
    UnconfirmedSpeakerActionDialog(MeetingSpeaker speaker, std::shared_ptr<MeetingViewModel> viewModel,
                                   std::function<void(std::optional<SpeakerDialogType>)> setDialogType, QWidget* parent = nullptr);
    Text* titleView() const { return title_; }
    Text* suggestedName() const { return suggested_; }
    VmButton* confirmButton() const { return confirm_; }
    VmButton* replaceButton() const { return replace_; }
    VmButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* card_ = nullptr;
    Text* title_ = nullptr;
    Text* suggested_ = nullptr;
    VmButton* confirm_ = nullptr;
    VmButton* replace_ = nullptr;
    VmButton* close_ = nullptr;
};

// The sheet a chip opens over the meeting page, the page dimmed behind it:
// it closes only when the chip's dialog type is cleared.
class SpeakerSheet : public SheetWindow {
public:
    SpeakerSheet(std::function<void()> clear, QWidget& page);

public:
    void reject() override; // Escape, or the window's own close

private:
    std::function<void()> clear_;
};

// The sheet of one speaker to name, open exactly while a dialog type is set:
// the suggestion card or the naming panel. A chip keeps one; so does the
// transcript, for the chip of the row last clicked.
class UnconfirmedSpeakerSheet : public QObject {
public:
    // The sheet is modal to `host`'s window; this object lives as long as `host`.
    UnconfirmedSpeakerSheet(std::shared_ptr<MeetingViewModel> viewModel, MeetingSpeaker speaker, QWidget& host);
    ~UnconfirmedSpeakerSheet() override;

    const MeetingSpeaker& speaker() const { return speaker_; }
    std::optional<SpeakerDialogType> dialogType() const { return dialogType_; }
    void setDialogType(std::optional<SpeakerDialogType> type);
    SpeakerSheet* sheet() const { return sheet_; }
    // A click on the chip: the card for a suggested name, else the naming panel.
    void clicked();

private:
    void render();

    std::shared_ptr<MeetingViewModel> viewModel_;
    MeetingSpeaker speaker_;
    QWidget& host_;
    std::optional<SpeakerDialogType> dialogType_;
    QPointer<SpeakerSheet> sheet_;
};

// One speaker to name: its avatar, veiled, with a badge.
class UnconfirmedSpeaker : public QWidget {
public:
    static constexpr int avatarSize = 48;

    UnconfirmedSpeaker(std::shared_ptr<MeetingViewModel> viewModel, MeetingSpeaker speaker, bool shouldShowTooltipName,
                       QWidget* parent = nullptr);

    const MeetingSpeaker& speaker() const { return speaker_; }
    bool hovered() const { return hovered_; }
    std::optional<SpeakerDialogType> dialogType() const { return sheet_->dialogType(); }
    void setDialogType(std::optional<SpeakerDialogType> type) { sheet_->setDialogType(type); }
    SpeakerSheet* sheet() const { return sheet_->sheet(); }
    SpeakerAvatar* avatar() const { return avatar_; }
    // What the overlay shows now.
    bool veiled() const;
    bool badgeShown() const;
    const char* badgeIcon() const;
    double badgeScale() const;
    // The sheet's heading for a naming panel.
    static QString headerTitle(const MeetingSpeaker& speaker, SpeakerDialogType type);
    // The chip as a view that paints its own rows draws it: the initials
    // tile in `avatar` (the speaker's picture is never loaded for a row),
    // its veil and its badge.
    static void paint(QPainter& painter, const QRectF& avatar, const MeetingSpeaker& speaker, const QFont& placeholderFont,
                      bool hovered);
    // Where the chip takes clicks, for a chip whose avatar lies at `avatar`:
    // the avatar and the badge below it.
    static QRectF hitArea(const QRectF& avatar);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<MeetingViewModel> viewModel_;
    MeetingSpeaker speaker_;
    bool hovered_ = false;
    SpeakerAvatar* avatar_ = nullptr;
    QWidget* overlay_ = nullptr;
    UnconfirmedSpeakerSheet* sheet_ = nullptr;
};

class UnconfirmedSpeakersStack : public QWidget {
public:
    static constexpr int columns = 5;
    static constexpr int minSpeakersCountForShowMoreButton = 4;

    explicit UnconfirmedSpeakersStack(std::shared_ptr<MeetingViewModel> viewModel, QWidget* parent = nullptr);

    // Unknown speakers first, then unconfirmed ones, each in the speaker order.
    static std::vector<MeetingSpeaker> speakersToName(const std::vector<MeetingSpeaker>& speakers);

    bool showAll() const { return showAll_; }
    std::vector<UnconfirmedSpeaker*> chips() const;
    ShowMoreSpeakers* showMore() const { return showMore_; }

private:
    void render();

    std::shared_ptr<MeetingViewModel> viewModel_;
    bool showAll_ = false;
    QGridLayout* grid_ = nullptr;
    std::vector<UnconfirmedSpeaker*> chips_;
    ShowMoreSpeakers* showMore_ = nullptr;
    std::vector<Cancellable> subs_;
};

} // namespace velmora::app
