#pragma once
// The bar at the foot of the meeting page that plays the recording: play or
// pause, the elapsed time, a slider, the total time, the speed and "Download
// Audio". Placeholder shapes while the recording loads, a short text when it
// failed. Space plays and pauses; closing the main window pauses. When
// nothing can play (no output device) the times give way to a message.
#include <memory>
#include <string>

#include <QWidget>

#include "Velmora/meetings/AudioPlayerViewModel.h"
#include "VelmoraKit/core/Cancellable.h"

class QLabel;

namespace velmora::app {

class ImageView;
class LoadingStateManager;
class VmButton;
class VmSlider;

class AudioPlayerLoadingView : public QWidget {
public:
    explicit AudioPlayerLoadingView(QWidget* parent = nullptr);
};

class AudioPlayer : public QWidget {
public:
    static constexpr int barHeight = 78;

    AudioPlayer(std::shared_ptr<AudioPlayerViewModel> audioVM, std::string title, QWidget* parent = nullptr);

    LoadingStateManager* states() const { return states_; }
    VmButton* playButton() const { return play_; }
    QLabel* elapsed() const { return elapsed_; }
    QLabel* total() const { return total_; }
    VmSlider* slider() const { return slider_; }
    VmButton* speedButton() const { return speed_; }
    QLabel* speedLabel() const { return speedLabel_; }
    VmButton* downloadButton() const { return download_; }
    QLabel* downloadLabel() const { return downloadLabel_; }
    QLabel* playbackMessage() const { return problem_; }
    bool showsPause() const { return showsPause_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void render();
    void renderSpeedHover(bool hovered);
    void renderDownloadHover(bool hovered);
    void downloadAudio();

    std::shared_ptr<AudioPlayerViewModel> audioVM_;
    std::string title_;
    LoadingStateManager* states_ = nullptr;
    VmButton* play_ = nullptr;
    ImageView* glyph_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* problem_ = nullptr;
    VmSlider* slider_ = nullptr;
    VmButton* speed_ = nullptr;
    ImageView* speedIcon_ = nullptr;
    QLabel* speedLabel_ = nullptr;
    VmButton* download_ = nullptr;
    ImageView* downloadIcon_ = nullptr;
    QLabel* downloadLabel_ = nullptr;
    bool showsPause_ = false;
    QObject* watchedWindow_ = nullptr;
    std::vector<Cancellable> subscriptions_;
};

} // namespace velmora::app
