#include "Velmora/shell/Sidebar.h"

#include <QApplication>
#include <QKeySequence>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "Velmora/shell/MainMaestro.h"
#include "Velmora/shell/MainPresenter.h"
#include "Velmora/shell/Velmora.h"
#include "Velmora/ui/controls/Activity.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

namespace sidebar_impl {
namespace {

using State = MainViewModel::State;
using HomeState = MainViewModel::HomeState;

constexpr int columnSpacing = 10;
constexpr int columnTopPadding = 80;
constexpr int columnBottomPadding = 24;
constexpr int capsuleWidth = 12;
constexpr int capsuleHeight = 1;
constexpr double titleSize = 15;
constexpr double hintSize = 13;
constexpr double titleHintSpacing = 12;
constexpr double hintOpacity = 0.5;
constexpr double iconSide = 20;
constexpr int cursorDelayMs = 800;
constexpr int closedPanelWidth = 6;

QColor background(bool selected) { return style::color(selected ? "woodsmoke" : "bone"); }
QColor foreground(bool selected) { return style::color(selected ? "bone" : "woodsmoke"); }

const HomeState* homeOf(const State& s) { return s.landingPage(); }

// The rounded square with the page's icon, drawn as a template in the icon colour.
void paintSquare(QPainter& p, const QRectF& square, bool selected, const QString& iconName, double ratio) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath path;
    path.addRoundedRect(square, Sidebar::NavigationButton::cornerRadius, Sidebar::NavigationButton::cornerRadius);
    p.fillPath(path, background(selected));
    const QColor tint = style::color(selected ? "light-headings" : "woodsmoke");
    const QPixmap icon = style::icon(iconName.toStdString(), {iconSide, iconSide}, tint, ratio);
    const QSizeF size = icon.deviceIndependentSize();
    p.drawPixmap(QPointF(square.x() + (square.width() - size.width()) / 2, square.y() + (square.height() - size.height()) / 2), icon);
}

} // namespace
} // namespace sidebar_impl

// The slid-out name and shortcut: a rounded panel behind the square, drawn on
// the window so that it lies over the page.
class Sidebar::NavigationButton::Panel : public QWidget {
public:
    explicit Panel(NavigationButton& button, QWidget* parent) : QWidget(parent), button_(button) {
        setObjectName(button.objectName() + "Panel");
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    double openFraction = 0; // 0 closed, 1 open; the spring may overshoot a little

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = button_.isSelected();
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        p.fillPath(path, sidebar_impl::background(selected));
        // The square stays on top of its panel.
        sidebar_impl::paintSquare(p, QRectF(0, 0, navButtonSize - buttonOverlapDistance, navButtonSize), selected, button_.iconName(),
                    devicePixelRatioF());
        const double opacity = std::clamp(openFraction, 0.0, 1.0);
        if (opacity <= 0) return;
        p.setOpacity(opacity);
        const QFont title = style::font("MatterSQTrial-Regular", sidebar_impl::titleSize);
        const QFont hint = style::font("MatterSQTrial-Regular", sidebar_impl::hintSize);
        double x = navButtonSize - buttonOverlapDistance + 2 * cornerRadius;
        p.setFont(title);
        p.setPen(sidebar_impl::foreground(selected));
        p.drawText(QRectF(x, 0, stringWidth(button_.pageTitle(), title), height()), Qt::AlignVCenter | Qt::AlignLeft,
                   button_.pageTitle());
        x += stringWidth(button_.pageTitle(), title) + sidebar_impl::titleHintSpacing;
        QColor hintColor = sidebar_impl::foreground(selected);
        hintColor.setAlphaF(sidebar_impl::hintOpacity);
        p.setFont(hint);
        p.setPen(hintColor);
        p.drawText(QRectF(x, 0, stringWidth(button_.shortcutHint(), hint), height()), Qt::AlignVCenter | Qt::AlignLeft,
                   button_.shortcutHint());
    }

private:
    NavigationButton& button_;
};

Sidebar::Sidebar(std::shared_ptr<MainViewModel> mainViewModel, QWidget* parent) : QWidget(parent), mainViewModel_(std::move(mainViewModel)) {
    setObjectName("sidebar");
    setFixedWidth(columnWidth + 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, sidebar_impl::columnTopPadding, 1, sidebar_impl::columnBottomPadding);
    column->setSpacing(sidebar_impl::columnSpacing);
    auto add = [&](const char* name, sidebar_impl::State page) {
        auto* b = new NavigationButton(mainViewModel_, std::move(page), this);
        b->setObjectName(name);
        buttons_.push_back(b);
        column->addWidget(b, 0, Qt::AlignHCenter);
    };
    add("askButton", sidebar_impl::State::landing(sidebar_impl::HomeState::ask_velmora()));
    add("memoryButton", sidebar_impl::State::landing(sidebar_impl::HomeState::memory()));
    auto* capsule = new QWidget(this);
    capsule->setObjectName("capsule");
    capsule->setFixedSize(sidebar_impl::capsuleWidth, sidebar_impl::capsuleHeight);
    capsule->setAutoFillBackground(true);
    style::setBackgroundColor(*capsule, style::color("neutral-100"));
    column->addWidget(capsule, 0, Qt::AlignHCenter);
    add("learnButton", sidebar_impl::State::landing(sidebar_impl::HomeState::learnVelmora()));
    column->addStretch();
    add("settingsButton", sidebar_impl::State::landing(sidebar_impl::HomeState::settings(SettingsViewModel::Page::preferences)));
    // Selection follows every page change, wherever it came from.
    subscription_ = mainViewModel_->state.sink(DispatchQueue::main(), [this](const sidebar_impl::State&) {
        for (auto* b : buttons_) b->refresh();
        // A focus left on the button of the page the user went away from (by a
        // shortcut, a menu) follows the selection, without a ring: no Tab brought it.
        auto held = std::find(buttons_.begin(), buttons_.end(), QApplication::focusWidget());
        if (held == buttons_.end() || (*held)->isSelected()) return;
        for (auto* b : buttons_) {
            if (!b->isSelected()) continue;
            b->setFocus(Qt::OtherFocusReason);
            return;
        }
    });
}

Sidebar::~Sidebar() = default;

Sidebar::NavigationButton* Sidebar::button(const QString& objectName) const {
    for (auto* b : buttons_) {
        if (b->objectName() == objectName) return b;
    }
    return nullptr;
}

void Sidebar::paintEvent(QPaintEvent*) {
    // The divider at the right edge.
    QPainter p(this);
    p.fillRect(QRect(width() - 1, 0, 1, height()), style::color("neutral-75"));
}

Sidebar::NavigationButton::NavigationButton(std::shared_ptr<MainViewModel> mainViewModel, sidebar_impl::State page, QWidget* parent)
    : QAbstractButton(parent), mainViewModel_(std::move(mainViewModel)), page_(std::move(page)) {
    connect(this, &QAbstractButton::clicked, this, [this] { openPage(); });
    setFixedSize(int(navButtonSize - buttonOverlapDistance), int(navButtonSize));
    setAccessibleName(pageTitle());
    setFocusPolicy(Qt::TabFocus);
    style::markKeyboardFocus(*this, cornerRadius);
    setCursor(Qt::ArrowCursor);
    QWidget* host = parent && parent->parentWidget() ? parent->parentWidget() : parent;
    panel_ = new Panel(*this, host);
    panel_->resize(sidebar_impl::closedPanelWidth, int(navButtonSize));
    panel_->hide();
    slide_ = new QVariantAnimation(this);
    Activity::configure(*slide_);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        panel_->openFraction = v.toDouble();
        placePanel();
    });
}

Sidebar::NavigationButton::~NavigationButton() {
    // A hover that ends with the view must not leave the pointing hand behind.
    while (pushedCursors_-- > 0) QGuiApplication::restoreOverrideCursor();
    delete panel_;
}

bool Sidebar::NavigationButton::isSelected() const {
    const sidebar_impl::State current = mainViewModel_->state.value();
    const auto* shown = sidebar_impl::homeOf(current);
    const auto* mine = sidebar_impl::homeOf(page_);
    if (shown && mine && shown->is<sidebar_impl::HomeState::Meeting>() && mine->is<sidebar_impl::HomeState::Memory>()) return true;
    if (shown && mine && shown->is<sidebar_impl::HomeState::Settings>() && mine->is<sidebar_impl::HomeState::Settings>()) return true;
    if (shown && mine && shown->is<sidebar_impl::HomeState::Memory>() && mine->is<sidebar_impl::HomeState::Memory>()) return true;
    return current == page_;
}

QString Sidebar::NavigationButton::pageTitle() const {
    const auto* home = sidebar_impl::homeOf(page_);
    if (home && home->is<sidebar_impl::HomeState::AskVelmora>()) return QStringLiteral("Ask Velmora");
    if (home && home->is<sidebar_impl::HomeState::Memory>()) return QStringLiteral("Memory");
    if (home && home->is<sidebar_impl::HomeState::LearnVelmora>()) return QStringLiteral("Learn Velmora");
    if (home && home->is<sidebar_impl::HomeState::Settings>()) return QStringLiteral("Settings");
    return QStringLiteral("Placeholder");
}

QString Sidebar::NavigationButton::shortcutHint() const {
    const auto* home = sidebar_impl::homeOf(page_);
    // The keys the landing view listens to, written as this desktop writes them ("Ctrl+1").
    int key = 0;
    if (home && home->is<sidebar_impl::HomeState::AskVelmora>()) key = Qt::Key_1;
    if (home && home->is<sidebar_impl::HomeState::Memory>()) key = Qt::Key_2;
    if (home && home->is<sidebar_impl::HomeState::LearnVelmora>()) key = Qt::Key_3;
    if (home && home->is<sidebar_impl::HomeState::Settings>()) key = Qt::Key_4;
    if (!key) return {};
    return QKeySequence(Qt::CTRL | key).toString(QKeySequence::NativeText);
}

QString Sidebar::NavigationButton::iconName() const {
    const auto* home = sidebar_impl::homeOf(page_);
    if (home && home->is<sidebar_impl::HomeState::Memory>()) return QStringLiteral("circle-dotted");
    if (home && home->is<sidebar_impl::HomeState::LearnVelmora>()) return QStringLiteral("discover-icon");
    if (home && home->is<sidebar_impl::HomeState::Settings>()) return QStringLiteral("settings");
    return QStringLiteral("velmora-brand-icon");
}

double Sidebar::NavigationButton::openWidth() const {
    return stringWidth(pageTitle(), style::font("MatterSQTrial-Regular", sidebar_impl::titleSize)) + sidebar_impl::titleHintSpacing +
           stringWidth(shortcutHint(), style::font("MatterSQTrial-Regular", sidebar_impl::hintSize)) + 3 * cornerRadius;
}

void Sidebar::NavigationButton::openPage() {
    if (auto* app = Velmora::shared()) app->mainMaestro().presenter().show(page_);
    MainViewModel::recordPageOpened(page_, true);
}

void Sidebar::NavigationButton::setHovered(bool hovered) {
    hovered_ = hovered;
    refresh();
    Activity::run(*slide_, panel_->openFraction, hovered ? 1.0 : 0.0);
    // The pointing hand comes and goes a moment after the pointer, as the event asked.
    QPointer<NavigationButton> self(this);
    QTimer::singleShot(sidebar_impl::cursorDelayMs, this, [self, hovered] {
        if (!self) return;
        if (hovered) {
            QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
            ++self->pushedCursors_;
        } else if (self->pushedCursors_ > 0) {
            QGuiApplication::restoreOverrideCursor();
            --self->pushedCursors_;
        }
    });
}

void Sidebar::NavigationButton::refresh() {
    placePanel();
    update();
    panel_->update();
}

void Sidebar::NavigationButton::placePanel() {
    if (!panel_->parentWidget()) return;
    const double fraction = panel_->openFraction;
    const int panelWidth = int(std::lround(sidebar_impl::closedPanelWidth + (navButtonSize - buttonOverlapDistance + openWidth()) * std::clamp(fraction, 0.0, 1.05)));
    const QPoint origin = mapTo(panel_->parentWidget(), QPoint(0, 0));
    panel_->setGeometry(origin.x(), origin.y(), panelWidth, int(navButtonSize));
    panel_->setVisible(fraction > 0);
    panel_->raise();
    raise();
}

void Sidebar::NavigationButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    sidebar_impl::paintSquare(p, QRectF(rect()), isSelected(), iconName(), devicePixelRatioF());
}

void Sidebar::NavigationButton::enterEvent(QEnterEvent*) { setHovered(true); }
void Sidebar::NavigationButton::leaveEvent(QEvent*) { setHovered(false); }

QWidget* Sidebar::NavigationButton::labelPanel() const { return panel_; }

void Sidebar::NavigationButton::moveEvent(QMoveEvent* event) {
    QAbstractButton::moveEvent(event);
    placePanel();
}

} // namespace velmora::app
