#include "Velmora/signin/AuthForm.h"

#include <atomic>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

#include "Velmora/signin/AuthInfoViews.h"
#include "Velmora/ui/controls/Activity.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace auth_form {
namespace {

constexpr int kFormPadding = 32;
constexpr int kHeaderSpacing = 24;
constexpr int kHeaderTopPadding = 32;
constexpr int kIconSize = 22;
constexpr int kBodySpacing = 24;
constexpr int kFooterHeight = 40;
constexpr int kButtonsSpacing = 8;
constexpr int kAccountRowTrailing = 16;
constexpr double kLineSpacing = 12;
constexpr double kFieldFontSize = 40;
constexpr double kFocusDelay = 0.5;

std::atomic<double> gTimeScale{1.0};

Text* mediumText(const QString& text, const char* color, QWidget* parent) {
    auto* label = new Text(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style::font("MatterSQTrial-Medium", 15));
    label->setLineSpacing(kLineSpacing);
    style::setTextColor(*label, color);
    return label;
}

} // namespace
} // namespace auth_form

namespace signin {
double timeScale() { return auth_form::gTimeScale.load(); }
void setTimeScaleForTesting(double scale) { auth_form::gTimeScale.store(scale); }
int delayMs(double seconds) { return int(std::lround(seconds * timeScale() * 1000.0)); }
std::vector<QString> characters(const QString& text) {
    std::vector<QString> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end > start) out.push_back(text.mid(start, end - start));
        start = end;
    }
    return out;
}

void recordSource(telemetry::Command command, telemetry::MDValues source) {
    Telemetry::recordV2(command, {{telemetry::MDKeys::source, source}});
}
} // namespace signin

// ---- buttons ---------------------------------------------------------------------

bool ButtonLook::operator==(const ButtonLook& o) const {
    const auto sameColors = [](const ButtonWithTitle::Colors& a, const ButtonWithTitle::Colors& b) {
        return a.text == b.text && a.border == b.border && a.background == b.background &&
               a.hoveredBackground == b.hoveredBackground;
    };
    return title == o.title && icon == o.icon && iconSize == o.iconSize && position == o.position && height == o.height &&
           enabled == o.enabled && sameColors(colors, o.colors) && accessibleName == o.accessibleName;
}

ButtonWithTitle::Colors plainButtonColors() {
    return {style::color("dark-headings"), style::color("dark"), QColor(Qt::transparent), style::color("neutral-75")};
}

ButtonWithTitle::Colors nextButtonColors(bool enabled) {
    if (enabled) {
        return {style::color("light-headings"), QColor(Qt::transparent), style::color("plum"), style::color("dark-plum-100")};
    }
    return {style::color("cloud-burst"), style::color("dark"), QColor(Qt::transparent), style::color("neutral-75")};
}

ButtonWithTitle* makeButton(const ButtonLook& look, std::function<void()> action, const QString& name, QWidget* parent) {
    std::optional<QImage> icon;
    if (look.icon) {
        const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
        icon = style::image(*look.icon, QSizeF(look.iconSize, look.iconSize), ratio);
    }
    const bool enabled = look.enabled;
    auto* button = new ButtonWithTitle(look.title, icon, std::move(action), look.colors, std::nullopt, look.height,
                                       look.iconSize, look.position, VmToggle::Binding{[enabled] { return enabled; }, {}},
                                       parent);
    button->setObjectName(name);
    if (look.title.isEmpty() && !look.accessibleName.isEmpty()) button->setAccessibleName(look.accessibleName);
    return button;
}

ButtonSlot::ButtonSlot(const QString& name, std::function<void()> action, QWidget* parent)
    : QWidget(parent), action_(std::move(action)) {
    setObjectName(name + "Slot");
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void ButtonSlot::set(const ButtonLook& look) {
    if (button_ && look_ && *look_ == look) return;
    look_ = look;
    if (button_) {
        // The old button may be the one being clicked right now.
        layout_->removeWidget(button_);
        button_->hide();
        button_->setParent(nullptr);
        button_->deleteLater();
    }
    button_ = makeButton(look, [this] { if (action_) action_(); }, objectName().chopped(4), this);
    layout_->addWidget(button_);
}

// ---- account row --------------------------------------------------------------------

AccountRow::AccountRow(const QString& prompt, const QString& link, std::function<void()> action, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(style::defaultSpacing);
    prompt_ = auth_form::mediumText(prompt, "cloud-burst", this);
    prompt_->setObjectName("accountPrompt");
    row->addWidget(prompt_, 0, Qt::AlignVCenter);
    linkLabel_ = auth_form::mediumText(link, "dark-headings", nullptr);
    linkLabel_->setObjectName("accountLinkText");
    button_ = new VmButton(linkLabel_, nullptr, std::move(action), std::nullopt, std::nullopt, this);
    button_->setObjectName("accountLink");
    button_->setAccessibleName(link);
    button_->onHoverChanged = [this](bool hovered) { style::setTextColor(*linkLabel_, hovered ? "links" : "dark-headings"); };
    row->addWidget(button_, 0, Qt::AlignVCenter);
}

QLabel* AccountRow::promptLabel() const { return prompt_; }

// ---- the frame ------------------------------------------------------------------------

AuthFormView::AuthFormView(int segments, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(auth_form::kFormPadding, auth_form::kFormPadding, auth_form::kFormPadding, auth_form::kFormPadding);
    column->setSpacing(style::defaultSpacing);
    column->addStretch();

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(style::defaultSpacing);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, auth_form::kHeaderTopPadding, 0, 0);
    titleRow->setSpacing(auth_form::kHeaderSpacing);
    auto* icon = new ImageView(style::image("suggested_meta_icon"), ImageView::ContentMode::fit, this);
    icon->setObjectName("formIcon");
    icon->setTemplateTint(style::color("links"));
    icon->setFixedSize(auth_form::kIconSize, auth_form::kIconSize);
    titleRow->addWidget(icon, 0, Qt::AlignVCenter);
    title_ = auth_form::mediumText({}, "dark-headings", this);
    title_->setObjectName("title");
    titleRow->addWidget(title_, 0, Qt::AlignVCenter);
    header->addLayout(titleRow);
    header->addStretch();
    accessory_ = new QWidget(this);
    accessory_->setObjectName("headerAccessory");
    auto* accessoryLayout = new QHBoxLayout(accessory_);
    accessoryLayout->setContentsMargins(0, 0, 0, 0);
    header->addWidget(accessory_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(auth_form::kBodySpacing);
    question_ = auth_form::mediumText({}, "dark-headings", this);
    question_->setObjectName("question");
    body->addWidget(question_);
    fieldHolder_ = new QWidget(this);
    auto* fieldLayout = new QHBoxLayout(fieldHolder_);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    body->addWidget(fieldHolder_);
    auto* rule = new QWidget(this);
    rule->setObjectName("rule");
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    style::setBackgroundColor(*rule, style::color("neutral-100"));
    body->addWidget(rule);
    under_ = new QWidget(this);
    under_->setObjectName("underField");
    auto* underLayout = new QHBoxLayout(under_);
    underLayout->setContentsMargins(0, 0, 0, 0);
    underLayout->setSpacing(style::defaultSpacing);
    body->addWidget(under_);
    column->addLayout(body);

    auto* footerWidget = new QWidget(this);
    footerWidget->setObjectName("footer");
    footerWidget->setFixedHeight(auth_form::kFooterHeight);
    auto* footer = new QHBoxLayout(footerWidget);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(style::defaultSpacing);
    progress_ = new AuthProgressBarView(segments, 0, 1, 10, 36, 4, footerWidget);
    footer->addWidget(progress_, 0, Qt::AlignVCenter);
    buttons_ = new QHBoxLayout;
    buttons_->setContentsMargins(0, 0, 0, 0);
    buttons_->setSpacing(auth_form::kButtonsSpacing);
    back_ = new ButtonSlot("back", [this] { backClicked(); }, footerWidget);
    next_ = new ButtonSlot("next", [this] { nextClicked(); }, footerWidget);
    buttons_->addWidget(back_, 0, Qt::AlignVCenter);
    buttons_->addWidget(next_, 0, Qt::AlignVCenter);
    footer->addLayout(buttons_);
    footer->addStretch();
    column->addWidget(footerWidget);
    column->addStretch();

    focusTimer_ = new QTimer(this);
    focusTimer_->setSingleShot(true);
    connect(focusTimer_, &QTimer::timeout, this, [this] { focusField(); });
}

QLabel* AuthFormView::titleLabel() const { return title_; }
QLabel* AuthFormView::questionLabel() const { return question_; }

void AuthFormView::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    if (field_) field_->refresh();
    QPointer<AuthFormView> self(this);
    Activity::animateOnMain([self] {
        if (self) self->queryChanged();
    });
}

void AuthFormView::setTitle(const QString& title) { title_->setText(title); }
void AuthFormView::setQuestion(const QString& question) { question_->setText(question); }

void AuthFormView::setField(const QString& placeholder, bool secure, bool submitEnabled) {
    submitEnabled_ = submitEnabled;
    if (field_ && secure == secure_) {
        if (field_->options().placeholder != placeholder) {
            auto options = field_->options();
            options.placeholder = placeholder;
            field_->setOptions(std::move(options));
        }
        return;
    }
    const bool hadFocus = field_ && field_->field()->hasFocus();
    if (field_) {
        field_->hide();
        field_->setParent(nullptr);
        field_->deleteLater();
    }
    secure_ = secure;
    VmTextFieldOptions o;
    o.text = {[this] { return query_; }, [this](QString text) { setQuery(text); }};
    o.foregroundColor = style::color("dark-headings");
    o.font = style::font("MatterSQTrial-Regular", auth_form::kFieldFontSize);
    o.textSelectionColor = style::color("plum-50");
    o.caretColor = style::color("dark-headings");
    o.placeholder = placeholder;
    o.placeholderColor = style::color("placeholder");
    o.isSecured = secure;
    o.isFocused = {[] { return false; }, {}};
    o.onSubmit = [this] {
        if (submitEnabled_) nextClicked();
    };
    field_ = new VmTextField(std::move(o), fieldHolder_);
    field_->setObjectName("textField");
    field_->field()->setObjectName("textFieldEditor");
    fieldHolder_->layout()->addWidget(field_);
    if (hadFocus) focusField();
}

void AuthFormView::setProgress(bool shown, int percent, int currentStep) {
    progress_->setVisible(shown);
    progress_->setProgress(percent, currentStep);
}

void AuthFormView::replace(QWidget* holder, std::optional<QString>& lastKey, const QString& key,
                           const std::function<void(QWidget*)>& make) {
    if (lastKey == key) return;
    lastKey = key;
    // Stretches go too: one left behind would push the next content off the leading edge.
    while (QLayoutItem* item = holder->layout()->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete item;
    }
    for (QWidget* old : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    if (make) make(holder);
}

void AuthFormView::setAccessory(const QString& key, const std::function<void(QWidget*)>& make) {
    replace(accessory_, accessoryKey_, key, make);
}

void AuthFormView::setUnderField(const QString& key, const std::function<void(QWidget*)>& make) {
    replace(under_, underKey_, key, make);
}

void AuthFormView::setAccountRow(AccountRow* row) {
    accountRow_ = row;
    row->setParent(next_->parentWidget());
    row->setContentsMargins(0, 0, auth_form::kAccountRowTrailing, 0);
    buttons_->insertWidget(0, row, 0, Qt::AlignVCenter);
}

void AuthFormView::focusField() {
    if (field_ && isVisible()) field_->field()->setFocus(Qt::OtherFocusReason);
}

void AuthFormView::focusSoon() { focusTimer_->start(signin::delayMs(auth_form::kFocusDelay)); }

void AuthFormView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    focusField();
    if (appeared_) return;
    appeared_ = true;
    appeared();
}

QWidget* AuthFormView::errorLine(const std::optional<ErrorMessage>& error, QWidget* parent) {
    if (!error) return spacer40(parent);
    return new AuthErrorInfoView(*error, parent);
}

QWidget* AuthFormView::paddedLeading(QWidget* view, int padding, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(padding, 0, 0, 0);
    layout->addWidget(view);
    return box;
}

QWidget* AuthFormView::spacer40(QWidget* parent) {
    auto* spacer = new QWidget(parent);
    spacer->setObjectName("spacer");
    spacer->setFixedHeight(auth_form::kFooterHeight);
    return spacer;
}

} // namespace velmora::app
