#pragma once
// The row of icon buttons under an answer (copy, copy link, regenerate,
// delete, insert, search). Each shows its title in a tooltip above it; after
// a click on copy, copy link or insert the tooltip says "Copied" for 3 s.
#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QString>
#include <QWidget>

#include "Velmora/ui/controls/VmButton.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

class ImageView;
class TooltipModifier;

enum class VmTooltipOption { copyToClipboard, copyLink, regenerate, trash, append, search };
QString title(VmTooltipOption option);
// The icon's image name.
const char* iconName(VmTooltipOption option);

struct VmTooltipAction {
    VmTooltipOption option;
    std::function<void()> action;
};

// Which buttons of a row were used in the last 3 s, one flag per button.
// Shared with pending timers, so a timer that outlives its row is harmless.
class VmTooltipUsedFlags {
public:
    explicit VmTooltipUsedFlags(std::size_t count) : flags(std::vector<bool>(count, false)) {}
    // An index outside the list counts as not used.
    bool isUsed(std::size_t index) const;
    void set(std::size_t index, bool used);
    CurrentValueSubject<std::vector<bool>> flags;
};

// The tooltip's content: the option's title, or the "Copied" confirmation
// while the option's flag is set (never for regenerate, delete or search).
class VmTooltipView : public QWidget {
public:
    VmTooltipView(std::size_t index, VmTooltipOption option, std::shared_ptr<VmTooltipUsedFlags> isSelected,
                  std::vector<VmTooltipOption> ignoreCopiedOptions, std::function<void()> onContentChanged = {},
                  QWidget* parent = nullptr);
    bool showsConfirmation() const { return confirmation_; }
    QString text() const;

private:
    void render(bool confirmation);

    std::size_t index_;
    VmTooltipOption option_;
    std::vector<VmTooltipOption> ignore_;
    std::function<void()> onContentChanged_;
    QWidget* content_ = nullptr;
    bool confirmation_ = false;
    bool rendered_ = false;
    Cancellable subscription_;
};

class VmActionButton : public VmButton {
public:
    using TooltipFactory = std::function<VmTooltipView*(std::function<void()> onContentChanged)>;
    VmActionButton(const QImage& icon, TooltipFactory tooltip, bool isVEWindow, std::function<void()> action,
                   QWidget* parent = nullptr);
    ImageView* iconView() const { return icon_; }
    TooltipModifier* tooltip() const { return tooltip_; }

private:
    ImageView* icon_ = nullptr;
    TooltipModifier* tooltip_ = nullptr;
};

class VmTooltipButtonGroup : public QWidget {
public:
    VmTooltipButtonGroup(std::vector<VmTooltipAction> tooltips, double spacing, bool isVEWindow, QWidget* parent = nullptr);
    const std::vector<VmActionButton*>& buttons() const { return buttons_; }
    const std::shared_ptr<VmTooltipUsedFlags>& tooltipsSelected() const { return tooltipsSelected_; }

    static constexpr double confirmationSeconds = 3;
    // The options that never confirm with "Copied".
    static const std::vector<VmTooltipOption>& ignoreCopiedOptions();

private:
    std::shared_ptr<VmTooltipUsedFlags> tooltipsSelected_;
    std::vector<VmActionButton*> buttons_;
};

class VmTooltipButton : public QWidget {
public:
    VmTooltipButton(VmTooltipAction tooltip, bool isVEWindow, QWidget* parent = nullptr);
    VmActionButton* button() const { return button_; }
    const std::shared_ptr<VmTooltipUsedFlags>& isSelected() const { return isSelected_; }

private:
    std::shared_ptr<VmTooltipUsedFlags> isSelected_;
    VmActionButton* button_ = nullptr;
};

} // namespace velmora::app
