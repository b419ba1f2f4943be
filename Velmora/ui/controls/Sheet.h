#pragma once
// Sheets: content shown modally over a window, the window dimmed behind it.
//
// `SheetWindow` is the window a sheet is shown in; `SheetPresenter` shows one
// while its host's flag is true. A sheet opens with open() (never a nested
// event loop); Escape or closing the window dismisses it, which the host hears
// through `onDismiss` and answers by turning its flag false.
//
//   sheet_ = new SheetPresenter(*this, [this] { return new ConfirmationView(...); }, [this] { setShown(false); });
//   sheet_->setPresented(shown);
#include <functional>

#include <QColor>
#include <QDialog>
#include <QObject>
#include <QPointer>

class QWidget;

namespace velmora::app {

// The window of a sheet: frameless, modal to the window it belongs to and
// centred over it, that window dimmed while the sheet shows. Its content is
// lifted off the dimmed window by a soft shadow and a hairline outline; where
// windows do not blend it is drawn opaque and square, on `ground` round the
// content's own corners. Without a window it is modal to the whole
// application and centred on the screen, and nothing is dimmed.
class SheetWindow : public QDialog {
public:
    explicit SheetWindow(QWidget* window);
    ~SheetWindow() override;

    // Replaces the content; the old one goes later (its click may be running).
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    void setGround(const QColor& ground);
    // Where the content lies in the window.
    QRect cardRect() const;
    // The cover that dims the window behind while the sheet shows, else null.
    QWidget* backdrop() const { return backdrop_; }

    static constexpr int shadowMargin = 24;
    static constexpr double cornerRadius = 16;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void fitToContent();
    void applyBlending();
    QPointer<QWidget> window_;
    QPointer<QWidget> content_;
    QPointer<QWidget> backdrop_;
    QColor ground_;
};

class SheetPresenter : public QObject {
public:
    // `makeContent` builds the sheet's content each time it opens.
    SheetPresenter(QWidget& host, std::function<QWidget*()> makeContent, std::function<void()> onDismiss);
    ~SheetPresenter() override;

    // Opens or closes the sheet; the same value twice changes nothing.
    void setPresented(bool presented);
    bool isPresented() const { return dialog_ != nullptr; }
    // The sheet's window while it is open, else null.
    SheetWindow* sheet() const { return dialog_; }
    // Its content while it is open, else null.
    QWidget* content() const { return content_; }

    // Object name of the sheet's window, for tests.
    static constexpr const char* objectName = "sheet";

private:
    void dismissed();

    QWidget& host_;
    std::function<QWidget*()> makeContent_;
    std::function<void()> onDismiss_;
    QPointer<SheetWindow> dialog_;
    QPointer<QWidget> content_;
    bool closing_ = false;
};

} // namespace velmora::app
