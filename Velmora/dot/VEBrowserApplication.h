#pragma once
// Browsers whose extension drives the dot of the window it runs in: the
// controller receives the extension's dot messages from the browser bridge and
// routes each to the panel of the window it names; the panel opens the text
// generation or the highlighter options, or closes the card.
//
// A dot message: {"metadata": {"app": <browser's bundle identifier>,
// "windowId": <window number>, ...}, "type": "zidozeriv" | "highlight",
// "message": "createDot" | "updateDot" | "removeDot"}.
#include <array>
#include <optional>
#include <string_view>

#include "Velmora/dot/VEApplication.h"
#include "Velmora/dot/VEWindow.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/JSON.h"

namespace velmora::app {

class VEBrowserWindow : public VEWindow {
public:
    enum class DotType { zidozeriv, highlight };
    enum class DotAction { createDot, updateDot, removeDot };

    // From the thread that delivers it; changes reach the dot on the main queue.
    virtual void applyDotMessage(const JSON& message);
    virtual void openWidget(DotType type);

protected:
    using VEWindow::VEWindow;
    friend class VEWindow;
};

class VEBrowserApplication : public VEApplication {
public:
    // The browsers whose extension can drive the dot.
    static constexpr std::array<std::string_view, 7> bundleIdentifiers = {
        "com.brave.Browser", "com.brave.Browser.beta", "com.google.Chrome", "com.google.Chrome.beta",
        "com.microsoft.edgemac", "com.microsoft.edgemac.Beta", "com.apple.Safari"};
    static bool isBrowser(std::string_view bundleIdentifier);

    std::shared_ptr<VEWindow> makeWindow(std::uint32_t windowId, const platform::AccessibilityElement& element, QRectF frame,
                                         Delegate delegate) override;

protected:
    using VEApplication::VEApplication;
    friend class VEApplication;
    bool init() override;

private:
    void handleDotMessage(const JSON& message);

    Cancellable anyCancellable_;
};

} // namespace velmora::app
