#pragma once
// A sheet: content shown modally over its host's window, dimmed behind it,
// while the host's flag is true. It opens with open() (never a nested event loop); Escape or
// closing the window dismisses it, which the host hears through `onDismiss`
// and answers by turning its flag false.
//
//   sheet_ = new SheetPresenter(*this, [this] { return new ConfirmationView(...); }, [this] { setShown(false); });
//   sheet_->setPresented(shown);
#include <functional>

#include <QObject>
#include <QPointer>

#include <QDialog>
class QWidget;

namespace velmora::app {

class SheetPresenter : public QObject {
public:
    // `makeContent` builds the sheet's content each time it opens.
    SheetPresenter(QWidget& host, std::function<QWidget*()> makeContent, std::function<void()> onDismiss);
    ~SheetPresenter() override;

    // Opens or closes the sheet; the same value twice changes nothing.
    void setPresented(bool presented);
    bool isPresented() const { return dialog_ != nullptr; }
    // The sheet's window while it is open, else null.
    QDialog* sheet() const { return dialog_; }
    // Its content while it is open, else null.
    QWidget* content() const { return content_; }

    // Object name of the sheet's window, for tests.
    static constexpr const char* objectName = "sheet";

private:
    void dismissed();

    QWidget& host_;
    std::function<QWidget*()> makeContent_;
    std::function<void()> onDismiss_;
    QPointer<QDialog> dialog_;
    QPointer<QWidget> content_;
    // Dims the host's window while the sheet is open.
    QPointer<QWidget> backdrop_;
    bool closing_ = false;
};

} // namespace velmora::app
