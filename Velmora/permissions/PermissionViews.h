#pragma once
// Small pieces the permission screens share: the screen size, the step
// titles, a text in the application font, and a clickable row of text and
// icon whose colours follow the pointer.
#include <functional>
#include <optional>
#include <string_view>

#include <QImage>
#include <QString>

#include "Velmora/permissions/Permission.h"
#include "Velmora/ui/controls/VmButton.h"

namespace velmora::app {

class ImageView;
class Text;

// The size of the permission screens; the main window takes it while it shows them.
inline constexpr int permissionsScreenWidth = 320;
inline constexpr int permissionsScreenHeight = 540;

QString permissionTitle(Permission permission);
QString permissionDescription(Permission permission);

// "MatterSQTrial-Regular" (or another face) at `size` with `lineSpacing`, in a named colour.
Text* permissionText(const QString& text, double size, std::string_view color, double lineSpacing = 12,
                     std::string_view face = "MatterSQTrial-Regular");

// A row of text and a template icon (either side), "links" while the pointer
// is over it and "dark-headings" otherwise; a click runs the action.
class HoverLinkRow : public VmButton {
public:
    enum class IconSide { leading, trailing };
    HoverLinkRow(const QString& text, QImage icon, IconSide side, int spacing, std::function<void()> action,
                 QWidget* parent = nullptr);
    Text* text() const { return text_; }
    ImageView* icon() const { return icon_; }

private:
    void paintColors(bool hovered);
    Text* text_;
    ImageView* icon_;
};

} // namespace velmora::app
