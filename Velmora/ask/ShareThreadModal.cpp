#include "Velmora/ask/ShareThreadModal.h"
#include <algorithm>
#include <utility>

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Velmora/ask/ShareThreadInviteBar.h"
#include "Velmora/ask/ShareThreadViewModel.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/helpers/Loading.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {
namespace share_thread_modal {
namespace {

using ask::localized;
using State = GenericLoadingState<std::vector<AskVelmoraThread::Invite>, cloud::CloudError>;

constexpr int kPadding = 24;
constexpr int kSpacing = 16;
constexpr int kBarSpacing = 12;
constexpr double kRadius = 16;
constexpr int kConfirmationHeight = 28;
constexpr int kConfirmationInset = 24;
constexpr double kConfirmationRadius = 5;
constexpr int kPlaceholderRows = 5;
constexpr int kPlaceholderHeight = 36;

// The confirmation above the list: it keeps its place while it has no text, unseen.
class ConfirmationLabel : public QWidget {
public:
    explicit ConfirmationLabel(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("inviteConfirmation"));
        setFixedHeight(kConfirmationHeight);
        setFont(style::font("MatterSQTrial-Regular", 15));
    }
    void setText(std::optional<QString> text) {
        text_ = std::move(text);
        setFixedWidth(fontMetrics().horizontalAdvance(text_.value_or(QString())) + 2 * kConfirmationInset);
        update();
    }
    const std::optional<QString>& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!text_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kConfirmationRadius, kConfirmationRadius);
        p.fillPath(path, style::color("woodsmoke"));
        p.setPen(style::color("light-headings"));
        p.drawText(rect(), Qt::AlignCenter, *text_);
    }

private:
    std::optional<QString> text_;
};

} // namespace
} // namespace share_thread_modal

ShareThreadHeaderRow::ShareThreadHeaderRow(const QString& title, const QColor& textColor, Binding<bool> displayShareModal, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(style::defaultSpacing);
    auto* label = new ElidedText(QString(), this);
    label->setObjectName(QStringLiteral("shareTitle"));
    label->setFont(style::font("MatterSQTrial-Regular", 24));
    style::setTextColor(*label, textColor);
    title_ = label;
    row->addWidget(title_, 1, Qt::AlignTop);
    auto* x = new QLabel(this);
    x->setFixedSize(18, 18);
    x->setPixmap(style::icon("X", QSizeF(18, 18), style::color("dark-headings"), devicePixelRatioF()));
    auto* close = new VmButton(x, nullptr, [flag = std::move(displayShareModal)] {
        if (flag.set) flag.set(false);
    }, std::nullopt, std::nullopt, this);
    close->setObjectName(QStringLiteral("close"));
    close->setAccessibleName(ask::localized("Close"));
    row->addWidget(close, 0, Qt::AlignTop);
    setTitle(title);
}

QString ShareThreadHeaderRow::heading(const QString& title) {
    return QStringLiteral("Share ") + (title.isEmpty() ? QStringLiteral("thread") : QStringLiteral("\u201C") + title + QStringLiteral("\u201D"));
}

void ShareThreadHeaderRow::setTitle(const QString& title) { title_->setText(heading(title)); }

ShareThreadLoadingView::ShareThreadLoadingView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("shareLoading"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 0, 0);
    column->setSpacing(share_thread_modal::kSpacing);
    for (int i = 0; i < share_thread_modal::kPlaceholderRows; ++i) {
        column->addWidget(new LoadingShape(std::nullopt, share_thread_modal::kPlaceholderHeight, LoadingShape::roundedRectangle(8), this));
    }
}

ShareThreadModal::ShareThreadModal(Binding<bool> displayShareModal, AskVelmoraThreadPtr thread, AskVelmoraThreadPartialPtr partial, QWidget* parent)
    : ask::RoundedPanel("neutral-25", "neutral-25", share_thread_modal::kRadius, 0, parent), viewModel_(ShareThreadViewModel::make(thread)), thread_(std::move(thread)) {
    setObjectName(QStringLiteral("shareThreadModal"));
    setFixedWidth(sheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(share_thread_modal::kPadding, share_thread_modal::kPadding, share_thread_modal::kPadding, share_thread_modal::kPadding);
    column->setSpacing(share_thread_modal::kSpacing);

    header_ = new ShareThreadHeaderRow(partial ? QString::fromStdString(partial->title.value()) : QString(), style::color("dark-headings"),
                                       displayShareModal, this);
    column->addWidget(header_);

    auto* inviting = new QVBoxLayout;
    inviting->setContentsMargins(0, 0, 0, 0);
    inviting->setSpacing(share_thread_modal::kBarSpacing);
    bar_ = new ShareThreadInviteBar(viewModel_, {[this] { return expandHeight_; }, [this](bool v) {
                                                     expandHeight_ = v;
                                                     render();
                                                 }},
                                    {[this] { return inviteConfirmationLabel_; }, [this](std::optional<QString> v) {
                                         inviteConfirmationLabel_ = std::move(v);
                                         render();
                                     }},
                                    this);
    // At the height its lines of pills need, not stretched by room left in the sheet.
    inviting->addWidget(bar_, 0, Qt::AlignTop);
    auto* note = ask::plainLabel(ask::localized("People with access can ask questions on your selected sources. Your own questions and answers are hidden to others."),
                                 "MatterSQTrial-Regular", 13, "dark-body", this);
    note->setObjectName(QStringLiteral("shareNote"));
    note->setWordWrap(true);
    inviting->addWidget(note);
    column->addLayout(inviting);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    style::setBackgroundColor(*divider, style::color("neutral-75"));
    column->addWidget(divider);

    area_ = new QStackedWidget(this);
    listPage_ = new QWidget(area_);
    auto* listColumn = new QVBoxLayout(listPage_);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(style::defaultSpacing);
    confirmation_ = new share_thread_modal::ConfirmationLabel(listPage_);
    listColumn->addWidget(confirmation_, 0, Qt::AlignHCenter);
    list_ = new ShareThreadInviteList(style::color("dark-headings"), [model = viewModel_](const std::string& email) { model->removeInvite(email); },
                                      listPage_);
    listColumn->addWidget(list_);
    area_->addWidget(listPage_);
    area_->addWidget(new ShareThreadLoadingView(area_));
    area_->addWidget(new QWidget(area_)); // the error panel's place
    area_->addWidget(new QWidget(area_)); // nothing
    column->addWidget(area_);

    subs_.push_back(viewModel_->invites.sink(DispatchQueue::main(), [this](const share_thread_modal::State&) { render(); }));
    if (partial) {
        subs_.push_back(partial->title.sink(DispatchQueue::main(), [this](const std::string& title) { header_->setTitle(QString::fromStdString(title)); }));
    }
    render();
}

ShareThreadModal::~ShareThreadModal() { subs_.clear(); }

QString ShareThreadModal::shownArea() const {
    switch (area_->currentIndex()) {
    case 0: return QStringLiteral("list");
    case 1: return QStringLiteral("loading");
    case 2: return QStringLiteral("error");
    default: return QStringLiteral("nothing");
    }
}

void ShareThreadModal::render() {
    const share_thread_modal::State state = viewModel_->invites.value();
    if (const auto* listed = state.get<share_thread_modal::State::Success>()) {
        list_->setInvites(listed->value);
        confirmation_->setVisible(expandHeight_);
        static_cast<share_thread_modal::ConfirmationLabel*>(confirmation_)->setText(inviteConfirmationLabel_);
        listPage_->layout()->activate();
        area_->setCurrentIndex(0);
    } else if (state.is<share_thread_modal::State::Loading>()) {
        area_->setCurrentIndex(1);
    } else if (const auto* failed = state.get<share_thread_modal::State::Error>()) {
        auto* old = area_->widget(2);
        auto* panel = new VmGenericErrorMessageView(failed->error, area_);
        panel->setObjectName(QStringLiteral("shareError"));
        area_->insertWidget(2, panel);
        area_->removeWidget(old);
        old->deleteLater();
        area_->setCurrentIndex(2);
    } else {
        area_->setCurrentIndex(3);
    }
    area_->setFixedHeight(area_->currentWidget()->sizeHint().height());
    layout()->activate();
    setMinimumHeight(neededHeight());
    adjustSize();
}

int ShareThreadModal::neededHeight() const {
    // The wrapped note and the pills' lines need their height at the sheet's
    // width: a window made short by a small screen would otherwise squeeze the invite field.
    return std::max(layout()->totalMinimumSize().height(), layout()->totalHeightForWidth(width()));
}

void ShareThreadModal::fitHeight() {
    const int needed = neededHeight();
    if (needed == minimumHeight()) return;
    setMinimumHeight(needed);
    adjustSize();
}

void ShareThreadModal::showEvent(QShowEvent* event) {
    ask::RoundedPanel::showEvent(event);
    if (std::exchange(shownOnce_, true)) return;
    // Typing goes to the addresses from the start: the window's first control
    // would otherwise take the focus, and a space there is a click.
    bar_->field()->setFocus(Qt::OtherFocusReason);
}

bool ShareThreadModal::event(QEvent* event) {
    const bool handled = ask::RoundedPanel::event(event);
    if (event->type() == QEvent::LayoutRequest) fitHeight();
    return handled;
}

} // namespace velmora::app
