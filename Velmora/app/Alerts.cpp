#include "Velmora/app/Alerts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <deque>
#include <mutex>

#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "Velmora/ui/helpers/KeyPress.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "Velmora/ui/helpers/Tooltip.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

namespace alerts {
namespace {
std::mutex lock;
std::deque<int> preparedAnswers;
std::vector<AlertQuestion> questions;

constexpr int kPadding = 24;
constexpr int kSpacing = 12;
constexpr int kAboveButtons = 12;
constexpr int kButtonSpacing = 12;
constexpr double kButtonHeight = 32;
constexpr double kButtonPadding = 20;
constexpr double kIconSide = 28;
constexpr double kLineSpacing = 4;

// The alert's card, on the sheet's ground and within its rounded outline.
class Body final : public QWidget {
public:
    Body() { setObjectName(QStringLiteral("alertBody")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = style::surfaceRadius(SheetWindow::cornerRadius);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(card, style::color("neutral-25"));
    }
};

// The main window while it is on screen: alerts are its sheets then.
QWidget* shownMainWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->property(windowRoleProperty).toString() == QLatin1String("main") && window->isVisible() && !window->isMinimized()) {
            return window;
        }
    }
    return nullptr;
}

Text* wrapped(const QString& value, const QFont& font, const char* color, const char* name) {
    auto* label = new Text(value);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    // Spaced lines wrap anywhere: a long name is never cut.
    label->setLineSpacing(kLineSpacing);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    style::setTextColor(*label, color);
    return label;
}

} // namespace
} // namespace alerts

AlertWindow::AlertWindow(const AlertQuestion& question, QWidget* window, std::function<void(int)> answered)
    : SheetWindow(window), answered_(std::move(answered)) {
    setObjectName(QString::fromLatin1(Alerts::objectName));
    setWindowTitle(QStringLiteral("Velmora"));
    auto* body = new alerts::Body;
    body->setFixedWidth(width);
    setGround(style::color("neutral-25"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(alerts::kPadding, alerts::kPadding, alerts::kPadding, alerts::kPadding);
    column->setSpacing(alerts::kSpacing);
    const qreal ratio = devicePixelRatioF();
    auto* icon = new ImageView(style::image(question.warning ? "warning-triangle" : "velmora-brand-icon", {alerts::kIconSide, alerts::kIconSide}, ratio),
                               ImageView::ContentMode::fit);
    icon->setObjectName(QStringLiteral("alertIcon"));
    icon->setTemplateTint(style::color(question.warning ? "dark-headings" : "links"));
    icon->setFixedSize(int(alerts::kIconSide), int(alerts::kIconSide));
    column->addWidget(icon, 0, Qt::AlignLeft);
    message_ = alerts::wrapped(question.message, style::font("MatterSQTrial-Medium", 17), "dark-headings", "alertMessage");
    column->addWidget(message_);
    if (!question.informativeText.isEmpty()) {
        informative_ = alerts::wrapped(question.informativeText, style::font("MatterSQTrial-Regular", 14), "dark-body", "alertInformative");
        column->addWidget(informative_);
    }
    column->addSpacing(alerts::kAboveButtons);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(alerts::kButtonSpacing);
    row->addStretch();
    for (int i = 0; i < question.buttons.size(); ++i) {
        const QString& title = question.buttons[i];
        const bool isDefault = i == 0;
        auto* button = new VmPillButton(std::nullopt, title, {VmPillButton::widthFor(title, alerts::kButtonPadding), alerts::kButtonHeight},
                                        [this, i] { answer(i); },
                                        isDefault ? VmPillButton::Style(VmPillButtonStyle::Primary{}) : VmPillButton::Style(VmPillButtonStyle::Secondary{}));
        button->setObjectName(QStringLiteral("alertButton"));
        buttons_.push_back(button);
    }
    // The default answer sits last, on the right.
    for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) row->addWidget(*it);
    column->addLayout(row);
    new HandleKeyPress(Qt::Key_Return, Qt::NoModifier, [this] { answer(buttons_.empty() ? -1 : 0); }, body);
    new HandleKeyPress(Qt::Key_Enter, Qt::KeypadModifier, [this] { answer(buttons_.empty() ? -1 : 0); }, body);
    setContent(body);
    if (!buttons_.empty()) buttons_.front()->setFocus(Qt::OtherFocusReason);
}

void AlertWindow::reject() { answer(buttons_.size() == 1 ? 0 : -1); }

void AlertWindow::answer(int button) {
    // One answer: a second click or key while it closes counts for nothing.
    auto answered = std::exchange(answered_, {});
    if (!answered) return;
    hide();
    deleteLater();
    answered(button);
}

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
    auto* alert = new AlertWindow(question, alerts::shownMainWindow(), [answered = std::move(answered)](int button) {
        if (answered) answered(button);
    });
    alert->open();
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
