#include "Velmora/shell/NoticeWindow.h"

#include <QGuiApplication>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QPointer>
#include <QVBoxLayout>

#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

namespace notice_window {
namespace {

constexpr int margin = 12;
constexpr int radius = 12;
constexpr double closeSide = 20;
constexpr double closeIcon = 12;
constexpr double actionHeight = 30;
constexpr double actionPadding = 16;

QLabel* text(const QString& value, const char* face, double size, const char* colour, QWidget* parent) {
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(style::font(face, size));
    style::setTextColor(*label, colour);
    return label;
}

// One notice: a rounded card whose text answers as the notification itself.
class Card : public QWidget {
public:
    std::function<void()> onClick;
    explicit Card(QWidget* parent) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(style::color("neutral-100"), 1));
        p.setBrush(style::color("bone"));
        // Square where its window is cut to the cards.
        const double r = style::surfaceRadius(radius);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) onClick();
    }
};

} // namespace
} // namespace notice_window

struct NoticeWindow::Notice {
    QWidget* card = nullptr;
    platform::NotificationRequest request;
    ClockTimer expiry;
};

NoticeWindow::NoticeWindow(Categories categories, Respond respond, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      categories_(std::move(categories)), respond_(std::move(respond)) {
    setObjectName("noticeWindow");
    setWindowTitle(QStringLiteral("Velmora notices"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    style::seeThroughWhereBlending(*this);
    setFixedWidth(width);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    style::whenBlendingChanges(*this, [this] {
        fitToCards();
        for (const auto& n : shown_) n->card->update();
    });
}

void NoticeWindow::fitToCards() {
    // Without blending, only the cards show: the gaps between them would be black.
    if (layout()) layout()->activate();
    QRegion cards;
    for (const auto& n : shown_) cards += n->card->geometry();
    style::fitWindowToSurface(*this, cards);
}

NoticeWindow::~NoticeWindow() {
    for (auto& n : shown_) n->expiry.invalidate();
}

void NoticeWindow::post(const platform::NotificationRequest& request) {
    auto notice = std::make_unique<Notice>();
    notice->request = request;
    auto* card = new notice_window::Card(this);
    card->setObjectName("notice");
    notice->card = card;
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(notice_window::margin, notice_window::margin, notice_window::margin, notice_window::margin);
    layout->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* title = notice_window::text(QString::fromStdString(request.content.title), "MatterSQTrial-Medium", 14, "dark-headings", card);
    title->setObjectName("noticeTitle");
    top->addWidget(title, 1);
    auto* cross = new ImageView(style::image("close", {notice_window::closeIcon, notice_window::closeIcon}, devicePixelRatioF()));
    cross->setTemplateTint(style::color("dark-body"));
    cross->setFixedSize(int(notice_window::closeIcon), int(notice_window::closeIcon));
    auto* close = new VmButton(cross, nullptr, {}, notice_window::closeSide, notice_window::closeSide, card);
    close->setObjectName("noticeClose");
    close->setAccessibleName(QStringLiteral("Dismiss"));
    top->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(top);
    for (const auto& line : {request.content.subtitle, request.content.body}) {
        if (!line || line->empty()) continue;
        auto* label = notice_window::text(QString::fromStdString(*line), "MatterSQTrial-Regular", 13, "dark-body", card);
        label->setObjectName("noticeBody");
        layout->addWidget(label);
    }
    std::vector<platform::NotificationAction> actions;
    for (const auto& category : categories_ ? categories_() : std::vector<platform::NotificationCategory>{}) {
        if (category.identifier == request.content.categoryIdentifier) actions = category.actions;
    }
    if (!actions.empty()) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 4, 0, 0);
        row->setSpacing(8);
        row->addStretch(1);
        // The first action is the notice's own; the others are offered beside it.
        for (std::size_t i = 0; i < actions.size(); ++i) {
            const QString title = QString::fromStdString(actions[i].title);
            auto answer = [this, card, id = actions[i].identifier] {
                const auto answered = std::find_if(shown_.begin(), shown_.end(), [&](const auto& n) { return n->card == card; });
                if (answered == shown_.end()) return;
                const auto req = (*answered)->request;
                remove(card);
                if (respond_) respond_(id, req);
            };
            auto* button = new VmPillButton(std::nullopt, title, {VmPillButton::widthFor(title, notice_window::actionPadding), notice_window::actionHeight},
                                            std::move(answer),
                                            i == 0 ? VmPillButton::Style(VmPillButtonStyle::Primary{}) : VmPillButton::Style(VmPillButtonStyle::Secondary{}), card);
            button->setObjectName("noticeAction");
            row->addWidget(button);
        }
        layout->addLayout(row);
    } else {
        notice->expiry = ClockTimer::scheduled(plainNoticeSeconds, false, DispatchQueue::main(), [this, guard = QPointer<QWidget>(card)] {
            if (guard) remove(guard);
        });
    }
    card->onClick = [this, card] {
        const auto clicked = std::find_if(shown_.begin(), shown_.end(), [&](const auto& n) { return n->card == card; });
        if (clicked == shown_.end()) return;
        const auto req = (*clicked)->request;
        remove(card);
        if (respond_) respond_(platform::kNotificationDefaultActionIdentifier, req);
    };
    // As on the desktop, a dismissal is nobody's answer.
    close->setAction([this, card] { remove(card); });
    column_->insertWidget(0, card);
    // Shown now, not on the layout's later turn: a card still hidden has no
    // part in the height the window takes below, nor in its cut to the cards.
    card->show();
    shown_.insert(shown_.begin(), std::move(notice));
    while (static_cast<int>(shown_.size()) > maxNotices) remove(shown_.back()->card);
    place();
}

void NoticeWindow::clear() {
    while (!shown_.empty()) remove(shown_.front()->card);
}

void NoticeWindow::withdraw(const std::vector<std::string>& identifiers) {
    std::vector<QWidget*> withdrawn;
    for (const auto& n : shown_)
        if (std::find(identifiers.begin(), identifiers.end(), n->request.identifier) != identifiers.end()) withdrawn.push_back(n->card);
    for (auto* card : withdrawn) remove(card);
}

std::vector<QWidget*> NoticeWindow::notices() const {
    std::vector<QWidget*> out;
    for (const auto& n : shown_) out.push_back(n->card);
    return out;
}

void NoticeWindow::remove(QWidget* card) {
    const auto it = std::find_if(shown_.begin(), shown_.end(), [&](const auto& n) { return n->card == card; });
    if (it == shown_.end()) return;
    (*it)->expiry.invalidate();
    shown_.erase(it);
    card->hide();
    card->deleteLater();
    place();
}

void NoticeWindow::place() {
    if (shown_.empty()) {
        hide();
        return;
    }
    // As high as the cards at the window's own width, whether it shows already
    // or not. The layout is brought up to date first: a card just put away
    // would otherwise still count, and its old minimum would hold the window
    // at the height of both.
    column_->invalidate();
    column_->activate();
    const int height = column_->hasHeightForWidth() ? column_->totalHeightForWidth(width) : column_->totalSizeHint().height();
    resize(width, height);
    fitToCards();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.right() - width - 16, area.top() + 16);
    }
    show();
    raise();
}

} // namespace velmora::app
