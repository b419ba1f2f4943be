#include "Velmora/permissions/PermissionViews.h"

#include <QBoxLayout>

#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {

QString permissionTitle(Permission permission) {
    switch (permission) {
    case Permission::accessibility: return LocalizedStrings::permissionsAccessibilityTitle();
    case Permission::microphone: return LocalizedStrings::permissionsMicTitle();
    case Permission::screenRecording: return LocalizedStrings::permissionsScreenTitle();
    case Permission::fullDiskAccess: return LocalizedStrings::permissionsDiskTitle();
    case Permission::plugin: return LocalizedStrings::permissionsExtensionsTitle();
    }
    return {};
}

QString permissionDescription(Permission permission) {
    switch (permission) {
    case Permission::accessibility: return LocalizedStrings::permissionsAccessibilityDescription();
    case Permission::microphone: return LocalizedStrings::permissionsMicDescription();
    case Permission::screenRecording: return LocalizedStrings::permissionsScreenDescription();
    case Permission::fullDiskAccess: return LocalizedStrings::permissionsDiskDescription();
    case Permission::plugin: return LocalizedStrings::permissionsExtensionsDescription();
    }
    return {};
}

Text* permissionText(const QString& text, double size, std::string_view color, double lineSpacing, std::string_view face) {
    auto* label = new Text(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style::font(face, size));
    label->setLineSpacing(lineSpacing);
    style::setTextColor(*label, color);
    return label;
}

HoverLinkRow::HoverLinkRow(const QString& text, QImage icon, IconSide side, int spacing, std::function<void()> action,
                           QWidget* parent)
    : VmButton(new QWidget, nullptr, std::move(action), std::nullopt, std::nullopt, parent) {
    auto* row = new QHBoxLayout(content());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    text_ = permissionText(text, 13, "dark-headings");
    icon_ = new ImageView(std::move(icon), ImageView::ContentMode::fit);
    icon_->setFixedSize(20, 20);
    if (side == IconSide::leading) row->addWidget(icon_);
    row->addWidget(text_);
    if (side == IconSide::trailing) row->addWidget(icon_);
    content()->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    paintColors(false);
    onHoverChanged = [this](bool hovered) { paintColors(hovered); };
}

void HoverLinkRow::paintColors(bool hovered) {
    const QColor color = style::color(hovered ? "links" : "dark-headings");
    style::setTextColor(*text_, color);
    icon_->setTemplateTint(color);
}

} // namespace velmora::app
