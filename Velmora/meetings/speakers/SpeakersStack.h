#pragma once
// The meeting page's speakers column: the confirmed speakers' chips and,
// below them, the speakers still to name, each only while it has speakers.
#include <memory>
#include <vector>

#include <QWidget>

#include "VelmoraKit/core/Cancellable.h"

class QVBoxLayout;

namespace velmora::app {

class ConfirmedSpeakersStack;
class MeetingViewModel;
class UnconfirmedSpeakersStack;

class SpeakersStack : public QWidget {
public:
    static constexpr int columnWidth = 278;
    static constexpr int spacing = 32;

    explicit SpeakersStack(std::shared_ptr<MeetingViewModel> viewModel, QWidget* parent = nullptr);
    ConfirmedSpeakersStack* confirmed() const { return confirmed_; }
    UnconfirmedSpeakersStack* unconfirmed() const { return unconfirmed_; }

private:
    void render();

    std::shared_ptr<MeetingViewModel> viewModel_;
    QVBoxLayout* column_ = nullptr;
    ConfirmedSpeakersStack* confirmed_ = nullptr;
    UnconfirmedSpeakersStack* unconfirmed_ = nullptr;
    std::vector<Cancellable> subs_;
};

} // namespace velmora::app
