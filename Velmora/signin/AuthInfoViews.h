#pragma once
// The small pieces of the sign-in forms: the address being signed in with, one
// line of error, and the segmented step indicator. They draw what they are
// given and keep no state of their own.
#include <vector>

#include <QString>
#include <QWidget>

#include "VelmoraKit/accounts/GenericLoadingState.h"

class QLabel;

namespace velmora::app {

class ImageView;

// The address in a white pill with a user badge; 32 high, as wide as the text.
class AuthInfoView : public QWidget {
public:
    explicit AuthInfoView(const QString& email, QWidget* parent = nullptr);
    QLabel* emailLabel() const { return email_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* email_;
};

// The message of an error (never its title) after a warning sign, in the
// error colour; 40 high.
class AuthErrorInfoView : public QWidget {
public:
    explicit AuthErrorInfoView(const ErrorMessage& error, QWidget* parent = nullptr);
    QLabel* messageLabel() const { return message_; }

private:
    QLabel* message_;
};

// One segment: a dark track with the first `percent` of it filled.
class SegmentProgressBarView : public QWidget {
public:
    explicit SegmentProgressBarView(int percent, QWidget* parent = nullptr);
    int percent() const { return percent_; }
    void setPercent(int percent);
    // The filled width in points.
    double fillWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int percent_;
};

// A row of equal segments: full before `currentStep`, `percent` on it, empty
// after it (steps count from 1). A negative count draws nothing.
class AuthProgressBarView : public QWidget {
public:
    AuthProgressBarView(int noOfSegments, int percent, int currentStep, double distanceBetweenSegments, double width,
                        double height, QWidget* parent = nullptr);

    void setProgress(int percent, int currentStep);
    const std::vector<SegmentProgressBarView*>& segments() const { return segments_; }
    // The fill of the segment with that index.
    static int fillOf(int index, int percent, int currentStep);

private:
    std::vector<SegmentProgressBarView*> segments_;
    int percent_;
    int currentStep_;
};

} // namespace velmora::app
