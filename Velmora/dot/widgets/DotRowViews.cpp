#include "Velmora/dot/widgets/DotRowViews.h"

#include <cmath>

#include <QBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTextEdit>

#include "Velmora/ui/helpers/Fonts.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace {

constexpr double kCapCornerRadius = 12;
constexpr double kCapInset = 8;
constexpr double kCapPadding = 24;
constexpr double kRowCornerRadius = 16;
constexpr int kRowSidePadding = 16;
constexpr int kRowTopPadding = 12;
constexpr int kRowBottomPadding = 16;

} // namespace

// ---- VEKeyboardShortcutTextView ----

double VEKeyboardShortcutTextView::widthFor(const QString& text) { return stringWidth(text, NSFont::smallBody()) + kCapPadding; }

VEKeyboardShortcutTextView::VEKeyboardShortcutTextView(QString shortcutText, double shortcutTextWidth, QWidget* parent)
    : QWidget(parent), shortcutText_(std::move(shortcutText)) {
    setObjectName("shortcut");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(Font::smallBody());
    setAccessibleName(shortcutText_);
    setFixedSize(int(std::ceil(std::max(0.0, shortcutTextWidth - kCapInset))), capHeight);
}

void VEKeyboardShortcutTextView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(painting::roundedRect(QRectF(rect()), kCapCornerRadius), style::color("neutral-85"));
    painter.setPen(style::color("dark-headings"));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, shortcutText_);
}

// ---- WhiteRowOption ----

WhiteRowOption::WhiteRowOption(QString title, QString subtitle, std::optional<QString> shortcutText,
                               std::function<void()> onPress, QWidget* parent)
    : VelmoraButton(parent), onPress_(std::move(onPress)) {
    setObjectName("whiteRow");
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
    // The keyboard's focus ring follows the row's corners.
    delete findChild<QWidget*>("focusMark", Qt::FindDirectChildrenOnly);
    style::markKeyboardFocus(*this, kRowCornerRadius);
    auto* layout = contentLayout();
    layout->setContentsMargins(kRowSidePadding, kRowTopPadding, kRowSidePadding, kRowBottomPadding);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(style::defaultSpacing);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    title_ = new Text(title);
    title_->setObjectName("title");
    bodyMediumText(*title_);
    style::setTextColor(*title_, "dark-headings");
    subtitle_ = new Text(subtitle);
    subtitle_->setObjectName("subtitle");
    smallBodyText(*subtitle_);
    style::setTextColor(*subtitle_, "dark-body");
    for (auto* label : {title_, subtitle_}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    column->addWidget(title_);
    column->addWidget(subtitle_);
    subtitle_->setVisible(!subtitle.isEmpty());
    row->addLayout(column, 1);
    if (shortcutText) {
        shortcut_ = new VEKeyboardShortcutTextView(*shortcutText, VEKeyboardShortcutTextView::widthFor(*shortcutText));
        row->addWidget(shortcut_, 0, Qt::AlignVCenter);
    }
    layout->addLayout(row);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onPress_) onPress_();
    });
}

void WhiteRowOption::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    painter.fillPath(painting::roundedRect(area, kRowCornerRadius), Qt::white);
}

// ---- TextSelectionModifier ----

TextSelectionModifier::TextSelectionModifier(QLineEdit& field, QColor color)
    : QObject(&field), field_(&field), color_(std::move(color)) {
    connect(&field, &QLineEdit::textChanged, this, [this] { apply(); });
    apply();
}

TextSelectionModifier::TextSelectionModifier(QTextEdit& editor, QColor color)
    : QObject(&editor), field_(&editor), color_(std::move(color)) {
    connect(&editor, &QTextEdit::textChanged, this, [this] { apply(); });
    apply();
}

void TextSelectionModifier::apply() {
    if (!field_) return;
    QPalette palette = field_->palette();
    if (palette.color(QPalette::Highlight) == color_) return;
    palette.setColor(QPalette::Highlight, color_);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, color_);
    field_->setPalette(palette);
}

} // namespace velmora::app
