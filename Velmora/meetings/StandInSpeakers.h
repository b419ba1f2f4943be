#pragma once
// The least of the speakers column and its naming dialog that the meeting
// page needs until the speaker widgets of their own are in: the confirmed
// speakers' grid, the speakers still to name as avatars, and a dialog that
// names a speaker through the page's view model.
#include <functional>
#include <memory>

#include <QDialog>
#include <QWidget>

#include "Velmora/meetings/MeetingViewModel.h"
#include "VelmoraKit/core/Cancellable.h"

class QLineEdit;
class QVBoxLayout;

namespace velmora::app {

// Names `speaker` with what the user types; closes itself with Escape.
class StandInSpeakerNamingDialog : public QDialog {
public:
    StandInSpeakerNamingDialog(MeetingSpeaker speaker, std::shared_ptr<MeetingViewModel> viewModel,
                               std::function<void()> dismissAction, const QString& headerTitle, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    void assign();

private:
    MeetingSpeaker speaker_;
    std::shared_ptr<MeetingViewModel> viewModel_;
    std::function<void()> dismiss_;
    QLineEdit* field_;
};

// Opens the dialog over `anchor`'s window, not modal to the process.
QDialog* openSpeakerNamingDialog(const MeetingSpeaker& speaker, const std::shared_ptr<MeetingViewModel>& viewModel,
                                 const QString& headerTitle, QWidget& anchor, std::function<void()> dismissAction = {});

class StandInSpeakersStack : public QWidget {
public:
    static constexpr int width = 278;
    explicit StandInSpeakersStack(std::shared_ptr<MeetingViewModel> viewModel, QWidget* parent = nullptr);

private:
    void render(const std::vector<MeetingSpeaker>& speakers);
    std::shared_ptr<MeetingViewModel> viewModel_;
    QVBoxLayout* column_;
    QWidget* confirmed_ = nullptr;
    QWidget* unconfirmed_ = nullptr;
    std::vector<Cancellable> subscriptions_;
};

} // namespace velmora::app
