#pragma once
// Pieces shared by the answer cards of the dot's AI widgets: plain answer
// text that grows as a stream adds to it, a scroll area as tall as its
// content up to a limit, the loading placeholder, the rounded answer card,
// and an operation's icon fetched from the backend's address.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QImage>
#include <QScrollArea>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

class QVBoxLayout;

namespace velmora::app {

// Selectable plain text, as high as its lines at the width it is given.
// A text that continues the shown one only appends the new part, so a long
// streamed answer costs each chunk its own length, not the whole text's.
class AnswerText : public QTextBrowser {
public:
    AnswerText(const QFont& font, const QColor& color, QWidget* parent = nullptr);
    void setAnswer(const QString& text);
    QString answer() const { return text_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString text_;
    // The last height asked for, per width, until the text changes: a list of
    // many answers is laid out again often, its finished answers never change.
    mutable int cachedWidth_ = -1;
    mutable int cachedHeight_ = 0;
};

// A vertical scroll area that asks for its content's height, at most `maxHeight`.
class FittedScrollArea : public QScrollArea {
public:
    FittedScrollArea(QWidget* content, int maxHeight, bool showIndicators, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void scrollToEnd();
    void scrollToTop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int maxHeight_;
};

// Twelve shimmering bars, 24 high, 8 apart.
class WSTextLoadingView : public QWidget {
public:
    static constexpr int bars = 12;
    explicit WSTextLoadingView(QWidget* parent = nullptr);
};

// The rounded "neutral-25" card with its "neutral-75" line; `column` holds its content.
QWidget* answerCard(QVBoxLayout*& column, int padding, QWidget* parent = nullptr);

// An operation's icon: fetched over https only, at most `maxBytes`, drawn as
// a template tinted `tint`; a circular placeholder until then (and for good
// when the address is not https or the picture does not arrive).
class OperationIcon : public QWidget {
public:
    static constexpr qint64 maxBytes = 512 * 1024;
    OperationIcon(QUrl url, int size, QColor tint, QWidget* parent = nullptr);
    ~OperationIcon() override;
    bool hasImage() const { return !image_.isNull(); }
    // Whether the address may be fetched at all.
    static bool mayLoad(const QUrl& url);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Load;
    void showFallback();
    QUrl url_;
    QColor tint_;
    QImage image_;
    QWidget* placeholder_ = nullptr;
    std::shared_ptr<Load> load_;
};

} // namespace velmora::app
