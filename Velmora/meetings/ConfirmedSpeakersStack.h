#pragma once
// The meeting's confirmed speakers as a grid of avatar chips under
// "Confirmed Speakers": the first four and a "+N" tile that shows the rest.
// A chip shows an edit badge while hovered; a click opens the sheet that
// gives the speaker another name.
#include <memory>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "Velmora/meetings/MeetingViewModel.h"
#include "Velmora/meetings/speakers/UnconfirmedSpeakers.h"
#include "VelmoraKit/core/Cancellable.h"

class QDialog;
class QFont;
class QGridLayout;
class QPainter;
class QRectF;

namespace velmora::app {

// The rename sheet of one confirmed speaker, titled `Reassign "<name>"`. A
// chip keeps one; so does the transcript, for the chip of the row last clicked.
class ConfirmedSpeakerSheet : public QObject {
public:
    // The sheet is modal to `host`'s window; this object lives as long as `host`.
    ConfirmedSpeakerSheet(MeetingSpeaker speaker, std::shared_ptr<MeetingViewModel> viewModel, QWidget& host);
    ~ConfirmedSpeakerSheet() override;
    const MeetingSpeaker& speaker() const { return speaker_; }
    bool showReassignDialog() const { return dialog_ != nullptr; }
    void setShowReassignDialog(bool show);
    SpeakerSheet* dialog() const { return dialog_; }

private:
    MeetingSpeaker speaker_;
    std::shared_ptr<MeetingViewModel> viewModel_;
    QWidget& host_;
    QPointer<SpeakerSheet> dialog_;
};

class ConfirmedSpeaker : public QWidget {
public:
    static constexpr int avatarSize = 48;
    static constexpr int badgeSize = 24; // shared with the chips of speakers still to name

    ConfirmedSpeaker(MeetingSpeaker speaker, std::shared_ptr<MeetingViewModel> viewModel, bool shouldShowTooltipName = true,
                     QWidget* parent = nullptr);
    const MeetingSpeaker& speaker() const { return speaker_; }
    bool hovered() const { return hovered_; }
    QWidget* badge() const { return badge_; }
    // The rename sheet while it is open.
    QDialog* reassignDialog() const;
    void setShowReassignDialog(bool show);
    // `Reassign "<name>"`.
    static QString dialogTitle(const MeetingSpeaker& speaker);
    // The chip as a view that paints its own rows draws it: the initials
    // tile in `avatar` (the speaker's picture is never loaded for a row) and,
    // while hovered, the edit badge on its lower edge.
    static void paint(QPainter& painter, const QRectF& avatar, const MeetingSpeaker& speaker, const QFont& placeholderFont,
                      bool hovered);
    // Where the chip takes clicks, for a chip whose avatar lies at `avatar`.
    static QRectF hitArea(const QRectF& avatar);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);
    MeetingSpeaker speaker_;
    std::shared_ptr<MeetingViewModel> viewModel_;
    bool hovered_ = false;
    QWidget* badge_ = nullptr;
    ConfirmedSpeakerSheet* sheet_ = nullptr;
};

class ShowMoreSpeakers : public QWidget {
public:
    ShowMoreSpeakers(int count, std::function<void()> showAll, QWidget* parent = nullptr);
    const QString& text() const { return text_; }

private:
    QString text_;
};

class ConfirmedSpeakersStack : public QWidget {
public:
    static constexpr int columns = 5;
    static constexpr int minSpeakersCountForShowMoreButton = 4;

    explicit ConfirmedSpeakersStack(std::shared_ptr<MeetingViewModel> viewModel, QWidget* parent = nullptr);
    bool showAll() const { return showAll_; }
    const std::vector<ConfirmedSpeaker*>& chips() const { return chips_; }
    ShowMoreSpeakers* showMore() const { return showMore_; }

private:
    void render(const std::vector<MeetingSpeaker>& speakers);
    std::shared_ptr<MeetingViewModel> viewModel_;
    bool showAll_ = false;
    QGridLayout* grid_;
    std::vector<ConfirmedSpeaker*> chips_;
    ShowMoreSpeakers* showMore_ = nullptr;
    std::vector<Cancellable> subscriptions_;
};

} // namespace velmora::app
