#pragma once
// The sheet that confirms deleting the meeting on show: the question, then
// Cancel or Delete; a loading animation while the backend deletes it, a
// message when that failed. After a deletion the main window goes to the
// memory page and `onDelete` runs. Escape closes the sheet in every state.
#include <functional>
#include <memory>
#include <string>

#include <QDialog>

#include "VelmoraKit/accounts/GenericLoadingState.h"
#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/Subject.h"

class QVBoxLayout;

namespace velmora::app {

class MeetingDeleteModal : public QDialog {
public:
    class ViewModel : public std::enable_shared_from_this<ViewModel> {
    public:
        using Deletion = GenericLoadingState<void, cloud::CloudError>;
        using ShowMemory = std::function<void()>;

        static std::shared_ptr<ViewModel> make(std::string meetingId, std::function<void()> onDelete, ShowMemory showMemory);
        // Main thread: sends the deletion; the outcome arrives on the main queue.
        void deleteMeeting();
        CurrentValueSubject<Deletion> deletion{Deletion::idle()};
        const std::string& meetingId() const { return meetingId_; }

    private:
        ViewModel(std::string meetingId, std::function<void()> onDelete, ShowMemory showMemory)
            : meetingId_(std::move(meetingId)), onDelete_(std::move(onDelete)), showMemory_(std::move(showMemory)) {}
        std::string meetingId_;
        std::function<void()> onDelete_;
        ShowMemory showMemory_;
        Cancellable deleteMeetingCancellable_;
    };

    static constexpr int sheetWidth = 540;

    // `dismiss` runs when the sheet closes itself (Cancel, Escape).
    MeetingDeleteModal(const QString& title, std::shared_ptr<ViewModel> viewModel, std::function<void()> dismiss,
                       QWidget* parent = nullptr);
    const std::shared_ptr<ViewModel>& viewModel() const { return viewModel_; }
    QString question() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void render(const ViewModel::Deletion& deletion);
    QString title_;
    std::shared_ptr<ViewModel> viewModel_;
    std::function<void()> dismiss_;
    QVBoxLayout* column_;
    std::size_t shownCase_ = static_cast<std::size_t>(-1);
    std::vector<Cancellable> subscriptions_;
};

} // namespace velmora::app
