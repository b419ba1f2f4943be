#pragma once
// The screenshot gallery: PNGs of views in their states, written to the
// build's gallery/ folder for a person to look at. Never fails a test.
#include <string>

class QWidget;

namespace velmora::test {

// Renders the widget (shown or not) into gallery/<name>.png, or
// gallery/<name>@2x.png and so on when the screen's scale is not 1. Returns
// the file written, or "" when nothing could be written.
std::string snapshot(QWidget& view, const std::string& name);

// The top-level `window` as a screen without a compositing manager shows it:
// only its cut (its mask) shows, and there what it leaves see-through is black
// or darkened. Written like snapshot(), on the gallery's ground.
std::string snapshotWithoutCompositor(QWidget& window, const std::string& name);
// How many pixels of `window`'s cut such a screen would show black or
// darkened: those not fully opaque.
int seeThroughPixels(QWidget& window);

// The gallery folder of this build.
std::string galleryDirectory();

// Views read fonts, colours and images from the source tree's resources.
void useSourceResources();

} // namespace velmora::test
