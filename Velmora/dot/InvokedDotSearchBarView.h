#pragma once
// The card's one-line query bar: the brand icon, a field for a text its
// caller owns and, when asked for, a send arrow. Escape clears the text,
// Return and the arrow hand it over once trimmed of blanks.
#include <functional>

#include <QString>
#include <QWidget>

#include "Velmora/ui/controls/VmTextField.h"

namespace velmora::app {

class HandleKeyPress;
class ImageView;
class VmButton;

class InvokedDotSearchBarView : public QWidget {
public:
    static constexpr int queryBarHeight = 56;

    InvokedDotSearchBarView(QString placeholder, Binding<QString> query, bool showSendArrow,
                            std::function<void()> onSend, QWidget* parent = nullptr);

    // Runs the send action when the query holds more than blanks; the query stays as it is.
    void send();
    // The caller changed the query: show it.
    void refresh();

    bool isBarHovered() const { return isBarHovered_; }
    bool isButtonHovered() const { return isButtonHovered_; }
    bool isTextFocused() const { return isTextFocused_; }
    VmTextField* textField() const { return field_; }
    VmButton* sendButton() const { return sendButton_; }
    // The colour of the text and placeholder now.
    QColor foregroundColor() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VmTextFieldOptions fieldOptions();
    void restyle();

    QString placeholder_;
    Binding<QString> query_;
    std::function<void()> onSend_;
    bool isBarHovered_ = false;
    bool isButtonHovered_ = false;
    bool isTextFocused_ = false;
    VmTextField* field_ = nullptr;
    VmButton* sendButton_ = nullptr;
    ImageView* sendIcon_ = nullptr;
    HandleKeyPress* escape_ = nullptr;
    bool askedForKeyboard_ = false;
};

} // namespace velmora::app
