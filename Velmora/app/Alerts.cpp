#include "Velmora/app/Alerts.h"

#include <QMessageBox>
#include <QPushButton>
#include <deque>
#include <mutex>

#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

namespace alerts {
namespace {
std::mutex lock;
std::deque<int> preparedAnswers;
std::vector<AlertQuestion> questions;
} // namespace
} // namespace alerts

void Alerts::ask(const AlertQuestion& question, std::function<void(int)> answered) {
    std::optional<int> prepared;
    {
        std::lock_guard guard(alerts::lock);
        alerts::questions.push_back(question);
        if (!alerts::preparedAnswers.empty()) {
            prepared = alerts::preparedAnswers.front();
            alerts::preparedAnswers.pop_front();
        }
    }
    if (prepared) {
        // Answered later, as a person would: never inside the caller.
        DispatchQueue::main().async([answered = std::move(answered), button = *prepared] {
            if (answered) answered(button);
        });
        return;
    }
    auto* box = new QMessageBox(question.warning ? QMessageBox::Warning : QMessageBox::NoIcon, QStringLiteral("Velmora"), question.message);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Alerts float above ordinary windows.
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    if (!question.informativeText.isEmpty()) box->setInformativeText(question.informativeText);
    std::vector<QAbstractButton*> buttons;
    for (const auto& title : question.buttons) buttons.push_back(box->addButton(title, QMessageBox::AcceptRole));
    if (!buttons.empty()) box->setDefaultButton(static_cast<QPushButton*>(buttons.front()));
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, answered = std::move(answered)](int) {
        int index = -1;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (box->clickedButton() == buttons[i]) index = int(i);
        }
        if (answered) answered(index);
    });
    box->open();
}

void Alerts::tell(const QString& message) { ask({message, {}, {QStringLiteral("OK")}}, {}); }

void Alerts::answerNextWith(std::vector<int> buttons) {
    std::lock_guard guard(alerts::lock);
    alerts::preparedAnswers.assign(buttons.begin(), buttons.end());
}

std::vector<AlertQuestion> Alerts::asked() {
    std::lock_guard guard(alerts::lock);
    return alerts::questions;
}

void Alerts::clearAsked() {
    std::lock_guard guard(alerts::lock);
    alerts::questions.clear();
}

} // namespace velmora::app
