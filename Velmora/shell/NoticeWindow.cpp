#include "Velmora/shell/NoticeWindow.h"

#include <QGuiApplication>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QPointer>
#include <QVBoxLayout>

#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

namespace notice_window {
namespace {

constexpr int margin = 12;
constexpr int radius = 12;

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
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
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
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(width);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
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
    auto* close = new QPushButton(QStringLiteral("×"), card);
    close->setObjectName("noticeClose");
    close->setAccessibleName(QStringLiteral("Dismiss"));
    close->setFlat(true);
    close->setFixedSize(20, 20);
    close->setCursor(Qt::PointingHandCursor);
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
        row->addStretch(1);
        for (const auto& action : actions) {
            auto* button = new QPushButton(QString::fromStdString(action.title), card);
            button->setObjectName("noticeAction");
            button->setCursor(Qt::PointingHandCursor);
            connect(button, &QPushButton::clicked, this, [this, card, id = action.identifier] {
                const auto answered = std::find_if(shown_.begin(), shown_.end(), [&](const auto& n) { return n->card == card; });
                if (answered == shown_.end()) return;
                const auto req = (*answered)->request;
                remove(card);
                if (respond_) respond_(id, req);
            });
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
    connect(close, &QPushButton::clicked, this, [this, card] { remove(card); });
    column_->insertWidget(0, card);
    shown_.insert(shown_.begin(), std::move(notice));
    while (static_cast<int>(shown_.size()) > maxNotices) remove(shown_.back()->card);
    place();
}

void NoticeWindow::clear() {
    while (!shown_.empty()) remove(shown_.front()->card);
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
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.right() - width - 16, area.top() + 16);
    }
    show();
    raise();
}

} // namespace velmora::app
