#pragma once
// Hiding the dot in one application for an hour, a day or for good: the user
// picks a duration, a five-second countdown follows during which Cancel takes
// the choice back, and at its end (or on OK) the choice is stored and the
// card falls back to the plain dot.
#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

#include "Velmora/dot/VETurnOff.h"
#include "Velmora/dot/widgets/CardPage.h"
#include "VelmoraKit/core/ClockTimer.h"

class QStackedLayout;
class QVariantAnimation;

namespace velmora::app {

class DotsViewModel;
class Text;
class VmButton;

// The countdown's badge: a plum circle with the pause image and a ring that
// fills from the top as the countdown runs.
class TurnOffCountdownBadge : public QWidget {
public:
    explicit TurnOffCountdownBadge(QWidget* parent = nullptr);
    void setProgress(double progress);
    double progress() const { return progress_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double progress_ = 0;
    QImage pause_;
};

// One duration: a pause bubble and the title on a rounded row.
class TurnOffOptionRow : public QWidget {
public:
    TurnOffOptionRow(VETurnOff option, std::function<void()> onTap, std::function<void()> onEnter, QWidget* parent = nullptr);
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return highlighted_; }
    VETurnOff option() const { return option_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    VETurnOff option_;
    std::function<void()> onTap_;
    std::function<void()> onEnter_;
    bool highlighted_ = false;
    QWidget* background_ = nullptr;
};

class TurnOffInvokedWidget : public CardPage {
public:
    static constexpr double timeToCancelTurnOff = 5.0;

    TurnOffInvokedWidget(std::shared_ptr<DotsViewModel> dotsViewModel, const CardWidgetActions& actions,
                         QWidget* parent = nullptr);
    ~TurnOffInvokedWidget() override;

    // A row's tap: the confirmation for that duration.
    void select(VETurnOff option);
    void cancel();
    void confirm();
    // Stores the choice for the dot's application and closes the card.
    void turnOff(VETurnOff option);

    std::optional<VETurnOff> selectedTurnOff() const { return selected_; }
    std::optional<int> hoveredIndex() const { return hovered_; }
    const std::vector<TurnOffOptionRow*>& rows() const { return rows_; }
    Text* sentence() const { return sentence_; }
    Text* resumeNote() const { return resume_; }
    TurnOffCountdownBadge* badge() const { return badge_; }
    VmButton* cancelButton() const { return cancel_; }
    VmButton* okButton() const { return ok_; }
    bool countdownRunning() const { return timer_.isValid(); }
    // "Notes", or "the application" when the bundle has no name.
    const QString& applicationName() const { return applicationName_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void showConfirmation(bool shown);
    void stopCountdown();

    std::shared_ptr<DotsViewModel> dotsViewModel_;
    QString applicationName_;
    std::optional<VETurnOff> selected_;
    std::optional<int> hovered_;
    QStackedLayout* pages_ = nullptr;
    QWidget* list_ = nullptr;
    QWidget* confirmation_ = nullptr;
    std::vector<TurnOffOptionRow*> rows_;
    TurnOffCountdownBadge* badge_ = nullptr;
    Text* sentence_ = nullptr;
    Text* resume_ = nullptr;
    VmButton* cancel_ = nullptr;
    VmButton* ok_ = nullptr;
    QVariantAnimation* ring_ = nullptr;
    ClockTimer timer_;
};

} // namespace velmora::app
