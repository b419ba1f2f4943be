#include "Velmora/ask/ShareThreadInviteBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include "Velmora/ask/AskPageShared.h"
#include "Velmora/ask/ShareThreadViewModel.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/FlowLayout.h"
#include "Velmora/ui/helpers/ApplicationStyle.h"
#include "Velmora/ui/helpers/Interaction.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/StringHelpers.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/ui/ViewHelpers.h"

namespace velmora::app {
namespace share_thread_invite_bar {
namespace {

constexpr int kBarHeight = 48;
constexpr int kFieldWidth = 200;
constexpr int kPillHeight = 30;
constexpr int kPillPadding = 8;
constexpr double kPillRadius = 8;
constexpr double kBarRadius = 12;
constexpr int kInviteHeight = 30;
constexpr double kInviteRadius = 6;
constexpr double kConfirmationSeconds = 3.0;
constexpr double kHideSeconds = 0.1;
constexpr int kInitialSize = 36;
// The pills' lines: the first centred in the 48-point bar, the others below it.
constexpr int kLineInset = (kBarHeight - kPillHeight) / 2;
constexpr int kIconSide = 24;
constexpr int kRowInset = 16;

bool valid(const QString& text) { return isValidEmail(text.toStdString()); }

// The rounded field behind the pills.
class FieldBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBarRadius, kBarRadius);
        p.fillPath(path, style::color("off-white"));
        p.setPen(QPen(style::color("neutral-75"), 1));
        p.drawPath(path);
    }
};

// "Invite" in white on plum; dimmed while nothing can be sent.
class InviteLabel : public QWidget {
public:
    explicit InviteLabel(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 12, 0);
        // Plain white, which the colour assets do not name.
        auto* text = new QLabel(ask::localized("Invite"), this);
        text->setTextFormat(Qt::PlainText);
        text->setFont(style::font("MatterSQTrial-Regular", 13));
        style::setTextColor(*text, QColor(Qt::white));
        row->addWidget(text);
        setFixedHeight(kInviteHeight);
    }
    void setEnabledLook(bool enabled) {
        if (enabled_ == enabled) return;
        enabled_ = enabled;
        update();
    }
    bool enabledLook() const { return enabled_; }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(enabled_ ? 1.0 : 0.5);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kInviteRadius, kInviteRadius);
        p.fillPath(path, style::color("plum"));
        QWidget::paintEvent(event);
    }

private:
    bool enabled_ = false;
};

} // namespace
} // namespace share_thread_invite_bar

// One address as a pill: red when it is no address, outlined when marked.
class ShareThreadInviteBar::EmailPill : public QWidget {
public:
    EmailPill(const QString& email, int index, bool isSelected, bool isValid, ShareThreadInviteBar& bar)
        : QWidget(bar.row_), email_(email), index_(index), isSelected_(isSelected), isValid_(isValid), bar_(bar) {
        setObjectName(QStringLiteral("emailPill"));
        setFixedHeight(share_thread_invite_bar::kPillHeight);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(share_thread_invite_bar::kPillPadding, 0, share_thread_invite_bar::kPillPadding, 0);
        row->setSpacing(8);
        auto* text = ask::plainLabel(email, "MatterSQTrial-Regular", 15, "dark-headings", this);
        text->setObjectName(QStringLiteral("pillText"));
        row->addWidget(text);
        auto* remove = new VmButton(ask::tintedIcon("X", 18, "dark-headings", this), nullptr, [this] {
            Telemetry::recordV2(telemetry::Command::threads_collaborator_deleted, {{telemetry::MDKeys::source, telemetry::MDValues::before_confirmation}});
            const QString email = email_; // the pill goes with the render
            bar_.deleteEmail(email);
        }, 18, 18, this);
        remove->setObjectName(QStringLiteral("pillDelete"));
        remove->setAccessibleName(ask::localized("Remove"));
        row->addWidget(remove);
    }
    bool isSelected() const { return isSelected_; }
    bool isValid() const { return isValid_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), share_thread_invite_bar::kPillRadius, share_thread_invite_bar::kPillRadius);
        QColor fill = isValid_ ? style::color("neutral-75") : style::color("error");
        if (!isValid_) fill.setAlphaF(0.5);
        p.fillPath(path, fill);
        if (isSelected_) {
            p.setPen(QPen(isValid_ ? style::color("dark-headings") : style::color("error"), 2));
            p.drawPath(path);
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QWidget::mouseReleaseEvent(event);
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
        bar_.markedEmailIndex_ = index_;
        // Rebuilt after this event has been handled.
        QMetaObject::invokeMethod(&bar_, [&bar = bar_, alive = std::weak_ptr<bool>(bar_.alive_)] {
            if (alive.lock()) bar.renderPills();
        }, Qt::QueuedConnection);
    }

private:
    QString email_;
    int index_;
    bool isSelected_;
    bool isValid_;
    ShareThreadInviteBar& bar_;
};

ShareThreadInviteBar::ShareThreadInviteBar(std::shared_ptr<ShareThreadViewModel> viewModel, Binding<bool> expandHeight,
                                           Binding<std::optional<QString>> inviteConfirmationLabel, QWidget* parent)
    : QWidget(parent),
      viewModel_(std::move(viewModel)),
      expandHeight_(std::move(expandHeight)),
      inviteConfirmationLabel_(std::move(inviteConfirmationLabel)) {
    setObjectName(QStringLiteral("inviteBar"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    outer->setSpacing(style::defaultSpacing);

    auto* field = new share_thread_invite_bar::FieldBackground(this);
    field->setObjectName(QStringLiteral("searchBar"));
    field->setMinimumHeight(share_thread_invite_bar::kBarHeight);
    auto* fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(16, share_thread_invite_bar::kLineInset, 12, share_thread_invite_bar::kLineInset);
    fieldRow->setSpacing(style::defaultSpacing);
    // The icon stays by the first line; the pills wrap onto lines of their own beside it.
    auto* icon = ask::tintedIcon("user", share_thread_invite_bar::kIconSide, "woodsmoke", field);
    auto* iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, (share_thread_invite_bar::kPillHeight - share_thread_invite_bar::kIconSide) / 2, 0, 0);
    iconColumn->addWidget(icon);
    iconColumn->addStretch();
    fieldRow->addLayout(iconColumn);

    row_ = new QWidget(field);
    row_->setObjectName(QStringLiteral("pillRow"));
    row_->setAutoFillBackground(false);
    pills_ = new FlowLayout(style::defaultSpacing, style::defaultSpacing, row_);
    // The field's own colour shows behind the pills.
    row_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));

    VmTextFieldOptions options;
    options.text = {[this] { return inputText_; }, [this](QString text) { handleInputChange(text); }};
    options.foregroundColor = style::color("dark-headings");
    options.font = style::font("MatterSQTrial-Regular", 15);
    options.textSelectionColor = style::color("plum-50");
    options.caretColor = QColor(Qt::black);
    options.placeholder = ask::localized("Email, comma separated");
    options.placeholderColor = style::color("dark-body");
    options.isFocused = {[] { return false; }, [](bool) {}};
    options.onSubmit = [this] { handleSubmit(); };
    options.onDelete = DeleteAction{[this] { handleDeleteKey(); }, CursorPosition::start};
    textField_ = new VmTextField(std::move(options), row_);
    textField_->setObjectName(QStringLiteral("emailField"));
    textField_->setFixedWidth(share_thread_invite_bar::kFieldWidth);
    pills_->addWidget(textField_);
    fieldRow->addWidget(row_, 1);
    outer->addWidget(field, 1);
    focusOnFrameClick(*field, [this] {
        textField_->field()->setFocus(Qt::MouseFocusReason);
        textField_->field()->end(false);
    });

    auto* label = new share_thread_invite_bar::InviteLabel(this);
    inviteButton_ = new VmButton(label, nullptr, [this] {
        if (!isInviteEnabled()) return;
        Telemetry::record(telemetry::Command::threads_collaborator_invited, {});
        invite();
    }, std::nullopt, share_thread_invite_bar::kInviteHeight, this);
    inviteButton_->setObjectName(QStringLiteral("inviteButton"));
    // Its own ring: it may take no Tab stop yet when the style rings the controls.
    style::markKeyboardFocus(*inviteButton_, share_thread_invite_bar::kInviteRadius);
    inviteButton_->setFixedWidth(label->sizeHint().width());
    // Level with the first line of pills however many lines there are.
    auto* inviteColumn = new QVBoxLayout;
    inviteColumn->setContentsMargins(0, (share_thread_invite_bar::kBarHeight - share_thread_invite_bar::kInviteHeight) / 2, 0, 0);
    inviteColumn->addWidget(inviteButton_);
    inviteColumn->addStretch();
    outer->addLayout(inviteColumn);
    renderPills();
}

QLineEdit* ShareThreadInviteBar::field() const { return textField_->field(); }

QWidget* ShareThreadInviteBar::inviteButton() const { return inviteButton_; }

QWidget* ShareThreadInviteBar::pill(int index) const {
    if (index < 0 || index >= pills_->count()) return nullptr;
    auto* w = pills_->itemAt(index)->widget();
    return dynamic_cast<EmailPill*>(w);
}

std::vector<int> ShareThreadInviteBar::pillLines() const { return pills_->lineStarts(row_->width()); }

bool ShareThreadInviteBar::isInviteEnabled() const {
    if (inputText_.isEmpty() && emails_.empty()) return false;
    if (!inputText_.isEmpty() && !share_thread_invite_bar::valid(inputText_)) return false;
    return std::all_of(emails_.begin(), emails_.end(), share_thread_invite_bar::valid);
}

QString ShareThreadInviteBar::confirmation(std::size_t count) {
    return QStringLiteral("Invite sent to ") + QString::number(count) + QStringLiteral(" email address") + (count >= 2 ? QStringLiteral("es") : QString());
}

void ShareThreadInviteBar::commitInput() {
    QString text = inputText_.trimmed();
    text.remove(QLatin1Char(','));
    clearField();
    // A blank (the space after a comma, a Return in an empty field) is no address.
    if (text.isEmpty()) {
        renderPills();
        return;
    }
    emails_.push_back(text);
    renderPills();
}

void ShareThreadInviteBar::clearField() {
    inputText_.clear();
    // At once: keys typed right after a comma go to an empty field.
    clearing_ = true;
    textField_->field()->setText(QString());
    clearing_ = false;
}

void ShareThreadInviteBar::handleInputChange(const QString& text) {
    if (clearing_) return;
    inputText_ = text;
    const bool hadMark = markedEmailIndex_.has_value();
    markedEmailIndex_.reset();
    if (!text.isEmpty() && (text.back() == QLatin1Char(' ') || text.back() == QLatin1Char(','))) {
        commitInput();
        return;
    }
    if (hadMark) renderPills();
    else renderInvite();
}

void ShareThreadInviteBar::handleSubmit() {
    if (!inputText_.isEmpty()) {
        commitInput();
        return;
    }
    invite();
}

void ShareThreadInviteBar::handleDeleteKey() {
    const int count = static_cast<int>(emails_.size());
    if (markedEmailIndex_ && *markedEmailIndex_ >= 0 && *markedEmailIndex_ < count) {
        emails_.erase(emails_.begin() + *markedEmailIndex_);
    } else {
        markedEmailIndex_ = count > 0 ? std::optional<int>(count - 1) : std::nullopt;
    }
    renderPills();
}

void ShareThreadInviteBar::deleteEmail(const QString& email) {
    std::erase(emails_, email);
    renderPills();
}

void ShareThreadInviteBar::invite() {
    if (!isInviteEnabled()) return;
    // The typed address goes with the pills: enabling checked it, so it is sent, not dropped.
    if (!inputText_.isEmpty()) emails_.push_back(inputText_);
    std::vector<std::string> sent;
    for (const auto& e : emails_) sent.push_back(e.toStdString());
    if (viewModel_) viewModel_->invite(sent);
    if (expandHeight_.set) expandHeight_.set(true);
    if (inviteConfirmationLabel_.set) inviteConfirmationLabel_.set(confirmation(emails_.size()));
    // Each send has its own timer; none is cancelled.
    auto hideLabel = inviteConfirmationLabel_;
    auto collapse = expandHeight_;
    std::weak_ptr<bool> alive = alive_;
    ClockTimer::after(share_thread_invite_bar::kConfirmationSeconds, DispatchQueue::main(), [hideLabel, collapse, alive] {
        if (!alive.lock()) return;
        if (hideLabel.set) hideLabel.set(std::nullopt);
        ClockTimer::after(share_thread_invite_bar::kHideSeconds, DispatchQueue::main(), [collapse, alive] {
            if (alive.lock() && collapse.set) collapse.set(false);
        });
    });
    emails_.clear();
    clearField();
    renderPills();
}

void ShareThreadInviteBar::renderPills() {
    // Pills are identified by position: rebuilt from the list each time.
    while (pills_->count() > 1) {
        QLayoutItem* item = pills_->takeAt(0);
        if (auto* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    std::vector<QWidget*> removers;
    for (int i = 0; i < static_cast<int>(emails_.size()); ++i) {
        auto* pill = new EmailPill(emails_[i], i, markedEmailIndex_ == i, share_thread_invite_bar::valid(emails_[i]), *this);
        pills_->insertWidget(i, pill);
        pill->show();
        removers.push_back(pill->findChild<QWidget*>(QStringLiteral("pillDelete")));
    }
    // Tab reaches the pills' buttons before the field, as they read.
    tabBefore(removers, *textField_);
    // Fewer lines or more: the field and the sheet fit them again.
    row_->updateGeometry();
    // The field may be calling us from its own edit: its options change once that returns.
    QMetaObject::invokeMethod(this, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.lock()) return;
        auto options = textField_->options();
        const bool empty = emails_.empty();
        if (options.placeholder.has_value() != empty) {
            options.placeholder = empty ? std::optional<QString>(ask::localized("Email, comma separated")) : std::nullopt;
            textField_->setOptions(std::move(options));
        } else {
            textField_->refresh();
        }
    }, Qt::QueuedConnection);
    renderInvite();
}

void ShareThreadInviteBar::renderInvite() {
    const bool enabled = isInviteEnabled();
    static_cast<share_thread_invite_bar::InviteLabel*>(inviteButton_->content())->setEnabledLook(enabled);
    // While it can send nothing, Tab passes it by.
    inviteButton_->setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
}

// ---- the list ----

void InviteListModel::setInvites(std::vector<AskVelmoraThread::Invite> invites) {
    beginResetModel();
    invites_ = std::move(invites);
    endResetModel();
}

int InviteListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(invites_.size()); }

QVariant InviteListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return QString::fromStdString(invites_[index.row()].email);
    return {};
}

InviteRowDelegate::InviteRowDelegate(QColor textColor, std::function<void(const std::string&)> removeInvite, QObject* parent)
    : QStyledItemDelegate(parent), textColor_(std::move(textColor)), removeInvite_(std::move(removeInvite)) {}

QRect InviteRowDelegate::removeRect(const QRect& row) {
    const QFontMetrics metrics(style::font("MatterSQTrial-Regular", 13));
    const int width = metrics.horizontalAdvance(ask::localized("Remove"));
    return QRect(row.right() - width, row.top(), width, row.height());
}

void InviteRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QString email = index.data(Qt::DisplayRole).toString();
    const QRect row(option.rect.topLeft(), QSize(option.rect.width(), rowHeight));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    int x = row.left() + share_thread_invite_bar::kRowInset;
    if (!email.isEmpty()) {
        const QRectF square(x, row.center().y() - share_thread_invite_bar::kInitialSize / 2.0 + 0.5, share_thread_invite_bar::kInitialSize, share_thread_invite_bar::kInitialSize);
        QPainterPath path;
        path.addRoundedRect(square, 4, 4);
        painter->fillPath(path, style::color("neutral-75"));
        painter->setFont(style::font("MatterSQTrial-Medium", 15));
        painter->setPen(textColor_);
        painter->drawText(square, Qt::AlignCenter, email.left(1).toUpper());
        x += share_thread_invite_bar::kInitialSize + share_thread_invite_bar::kRowInset;
    }
    const QRect remove = removeRect(row);
    painter->setFont(style::font("MatterSQTrial-Regular", 15));
    painter->setPen(textColor_);
    const QFontMetrics metrics(painter->font());
    const QRect text(x, row.top(), remove.left() - x - style::defaultSpacing, row.height());
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(email, Qt::ElideRight, text.width()));
    painter->setFont(style::font("MatterSQTrial-Regular", 13));
    painter->setPen(style::color("links"));
    painter->drawText(remove, Qt::AlignVCenter | Qt::AlignRight, ask::localized("Remove"));
    painter->restore();
}

QSize InviteRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The sheet stacks the rows with its default spacing below each.
    return QSize(option.rect.width(), rowHeight + style::defaultSpacing);
}

bool InviteRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseMove) {
        auto* move = static_cast<QMouseEvent*>(event);
        if (auto* view = qobject_cast<QWidget*>(parent())) {
            const QRect row(option.rect.topLeft(), QSize(option.rect.width(), rowHeight));
            view->setCursor(removeRect(row).contains(move->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        }
        return false;
    }
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* release = static_cast<QMouseEvent*>(event);
    const QRect row(option.rect.topLeft(), QSize(option.rect.width(), rowHeight));
    if (release->button() != Qt::LeftButton || !removeRect(row).contains(release->position().toPoint())) return false;
    const std::string email = index.data(Qt::DisplayRole).toString().toStdString();
    if (removeInvite_) removeInvite_(email);
    Telemetry::recordV2(telemetry::Command::threads_collaborator_deleted, {{telemetry::MDKeys::source, telemetry::MDValues::after_confirmation}});
    return true;
}

ShareThreadInviteList::ShareThreadInviteList(QColor textColor, std::function<void(const std::string&)> removeInvite, QWidget* parent)
    : QListView(parent), delegate_(std::move(textColor), std::move(removeInvite), this) {
    setObjectName(QStringLiteral("inviteList"));
    setModel(&model_);
    setItemDelegate(&delegate_);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setSpacing(0);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // While the list scrolls, its rows end before the bar, whose thumb would lie over "Remove".
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int maximum) { setViewportMargins(0, 0, maximum > 0 ? style::scrollBarExtent : 0, 0); });
}

void ShareThreadInviteList::setInvites(std::vector<AskVelmoraThread::Invite> invites) {
    model_.setInvites(std::move(invites));
    updateGeometry();
}

QSize ShareThreadInviteList::sizeHint() const {
    // Grows with the invitations up to a few rows, then scrolls: the sheet stays inside the window.
    const int rows = std::clamp(model_.rowCount(), 1, maxShownRows);
    return QSize(QListView::sizeHint().width(), rows * (InviteRowDelegate::rowHeight + style::defaultSpacing));
}

} // namespace velmora::app
