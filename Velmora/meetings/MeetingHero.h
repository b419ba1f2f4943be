#pragma once
// The head of the meeting page: the platform's badge (its name in a
// tooltip), the title as a field that renames the meeting on the backend
// 500 ms after the last edit, and the date with the meeting's length.
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "Velmora/meetings/MeetingV2.h"
#include "Velmora/ui/helpers/Debouncer.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/Subject.h"

class QLabel;

namespace velmora::app {

class TooltipModifier;
class VmTextField;

class MeetingHero : public QWidget {
public:
    // Renames the meeting: each title that stays 500 ms and differs from the
    // last one the backend took is sent, a newer one cancelling the request
    // before it; a failure is logged and the title counts as not sent.
    class ViewModel : public std::enable_shared_from_this<ViewModel> {
    public:
        static constexpr double renameDelay = 0.5;
        static constexpr double telemetryDelay = 5;

        static std::shared_ptr<ViewModel> make(const MeetingV2& meeting);
        // An edit of the title (main thread).
        void setTitle(const std::string& title);
        CurrentValueSubject<std::string> title;
        const MeetingV2& meeting() const { return meeting_; }
        const std::string& lastSent() const { return lastSent_; }

    private:
        explicit ViewModel(const MeetingV2& meeting);
        void send(const std::string& title);
        MeetingV2 meeting_;
        std::string lastSent_;
        Debouncer<std::string> rename_;
        Debouncer<std::string> telemetry_;
        Cancellable patchCancellable_;
    };

    static constexpr int heroHeight = 176;
    static constexpr int initialTitleWidth = 30;

    explicit MeetingHero(const MeetingV2& meeting, QWidget* parent = nullptr);

    const std::shared_ptr<ViewModel>& viewModel() const { return viewModel_; }
    VmTextField* titleField() const { return titleField_; }
    QWidget* badge() const { return badge_; }
    QLabel* dateLabel() const { return date_; }
    QLabel* durationLabel() const { return duration_; }
    int titleWidth() const { return titleWidth_; }

    static QString platformLabel(const MeetingV2& meeting);
    static QString dateText(const MeetingV2& meeting);
    // "1 hour and 2 minutes", "45 seconds", "" for no length.
    static QString durationText(long long seconds);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void titleChanged(const QString& title);
    void fitTitle();

    MeetingV2 meeting_;
    std::shared_ptr<ViewModel> viewModel_;
    QString title_;
    int titleWidth_ = initialTitleWidth;
    QWidget* badge_ = nullptr;
    TooltipModifier* tooltip_ = nullptr;
    QWidget* titleRow_ = nullptr;
    VmTextField* titleField_ = nullptr;
    QLabel* date_ = nullptr;
    QLabel* duration_ = nullptr;
};

} // namespace velmora::app
