#pragma once
// The card's home page: a close button, the running recording when there is
// one, the Summarize row, and the round action buttons three to a page.
#include <functional>
#include <memory>
#include <vector>

#include <QWidget>

#include "Velmora/dot/DotTypes.h"
#include "Velmora/dot/RecordingWatch.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "VelmoraKit/core/Cancellable.h"

class QBoxLayout;
class QLabel;

namespace velmora::app {

class DotsViewModel;
class ImageView;
class TranscriptionWidgetRecordingView;
class VmButton;
class WhiteRowOption;

// One round action: a circle with the type's icon over its label.
class InvokedPermanentActionButton : public QWidget {
public:
    static constexpr int circleSide = 40;

    InvokedPermanentActionButton(std::shared_ptr<DotsViewModel> dotsViewModel, InvokedCardRoundedButtonType type,
                                 QWidget* parent = nullptr);
    ~InvokedPermanentActionButton() override;

    InvokedCardRoundedButtonType type() const { return type_; }
    bool hovered() const { return hovered_; }
    // A session exists and has started.
    bool isRecording() const;
    VmButton* button() const { return button_; }
    QLabel* label() const { return label_; }
    // The crimson mark of a running recording (Transcribe only).
    QWidget* recordingMark() const { return mark_; }
    // The type's action, as a click runs it.
    void perform();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void render();
    void followSession(const RecordingSessionPtr& session);

    std::shared_ptr<DotsViewModel> dotsViewModel_;
    AudioRecorderManager& audioRecorder_;
    InvokedCardRoundedButtonType type_;
    bool hovered_ = false;
    VmButton* button_ = nullptr;
    QWidget* circle_ = nullptr;
    QWidget* mark_ = nullptr;
    QLabel* label_ = nullptr;
    Cancellable sessionState_;
    std::vector<Cancellable> subs_;
};

class InvokedHomeView : public QWidget {
public:
    // The options row reaches this far past the page on each side; the card
    // gives the page that much more room.
    static constexpr int overhang = 12;

    InvokedHomeView(std::shared_ptr<DotsViewModel> dotsViewModel, AudioRecorderManager& audioRecorderManager,
                    std::function<void()> onClose, Binding<QSizeF> size, QWidget* parent = nullptr);
    ~InvokedHomeView() override;

    VmButton* closeButton() const { return close_; }
    WhiteRowOption* summarizeRow() const { return summarize_; }
    VmButton* previousButton() const { return previous_; }
    // Null on the last page, where a spacer takes its place.
    VmButton* nextButton() const { return next_; }
    TranscriptionWidgetRecordingView* recordingView() const { return recording_; }
    // The round buttons of the page shown, in order.
    std::vector<InvokedPermanentActionButton*> actionButtons() const { return buttons_; }
    QWidget* optionsRow() const { return optionsRow_; }

    // The Summarize row's action.
    void summarize();

private:
    void buildOptions();
    void showRecording(const RecordingSessionPtr& session);

    std::shared_ptr<DotsViewModel> dotsViewModel_;
    AudioRecorderManager& audioRecorderManager_;
    std::function<void()> onClose_;
    bool previousButtonHovered_ = false;
    bool nextButtonHovered_ = false;
    QBoxLayout* column_ = nullptr;
    VmButton* close_ = nullptr;
    WhiteRowOption* summarize_ = nullptr;
    QWidget* recordingBox_ = nullptr;
    TranscriptionWidgetRecordingView* recording_ = nullptr;
    QWidget* optionsRow_ = nullptr;
    VmButton* previous_ = nullptr;
    VmButton* next_ = nullptr;
    std::vector<InvokedPermanentActionButton*> buttons_;
    std::vector<Cancellable> subs_;
};

} // namespace velmora::app
