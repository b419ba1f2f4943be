#pragma once
// Tells a window what a window system tells it when another window covers it
// whole, or uncovers it. The offscreen platform never does so by itself.
class QWindow;

namespace velmora::test {

// Delivered at once, through the same path a platform's expose report takes.
void reportExposed(QWindow& window, bool exposed);

} // namespace velmora::test
