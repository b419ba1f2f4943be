#include "Velmora/ui/controls/Sheet.h"

#include <QDialog>
#include <QVBoxLayout>

namespace velmora::app {

SheetPresenter::SheetPresenter(QWidget& host, std::function<QWidget*()> makeContent, std::function<void()> onDismiss)
    : QObject(&host), host_(host), makeContent_(std::move(makeContent)), onDismiss_(std::move(onDismiss)) {}

SheetPresenter::~SheetPresenter() {
    if (dialog_) {
        closing_ = true;
        dialog_->deleteLater();
    }
}

void SheetPresenter::setPresented(bool presented) {
    if (presented == isPresented()) return;
    if (!presented) {
        closing_ = true;
        QDialog* dialog = dialog_;
        dialog_ = nullptr;
        content_ = nullptr;
        dialog->close();
        dialog->deleteLater();
        closing_ = false;
        return;
    }
    auto* dialog = new QDialog(host_.window(), Qt::Sheet | Qt::FramelessWindowHint);
    dialog->setObjectName(QString::fromLatin1(objectName));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QWidget* content = makeContent_ ? makeContent_() : nullptr;
    if (content) column->addWidget(content);
    // Escape and closing the window end here; a close the host asked for does not report back.
    QObject::connect(dialog, &QDialog::finished, this, [this](int) {
        if (!closing_) dismissed();
    });
    dialog_ = dialog;
    content_ = content;
    dialog->adjustSize();
    if (QWidget* window = host_.window()) {
        const QRect frame = window->geometry();
        dialog->move(frame.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    }
    dialog->open();
}

void SheetPresenter::dismissed() {
    if (!dialog_) return;
    QDialog* dialog = dialog_;
    dialog_ = nullptr;
    content_ = nullptr;
    dialog->deleteLater();
    if (onDismiss_) onDismiss_();
}

} // namespace velmora::app
