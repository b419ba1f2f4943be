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
#include "VelmoraKit/core/Cancellable.h"

class QDialog;
class QGridLayout;

namespace velmora::app {

class ConfirmedSpeaker : public QWidget {
public:
    static constexpr int avatarSize = 48;
    static constexpr int badgeSize = 24; // shared with the chips of speakers still to name

    ConfirmedSpeaker(MeetingSpeaker speaker, std::shared_ptr<MeetingViewModel> viewModel, bool shouldShowTooltipName = true,
                     QWidget* parent = nullptr);
    ~ConfirmedSpeaker() override;
    const MeetingSpeaker& speaker() const { return speaker_; }
    bool hovered() const { return hovered_; }
    QWidget* badge() const { return badge_; }
    // The rename sheet while it is open.
    QDialog* reassignDialog() const { return dialog_; }
    void setShowReassignDialog(bool show);
    // `Reassign "<name>"`.
    static QString dialogTitle(const MeetingSpeaker& speaker);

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
    QPointer<QDialog> dialog_;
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
