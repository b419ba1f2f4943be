#pragma once
// Stands in for a list of calendars while it loads: a disabled card with a
// heading line and three rows of shimmering shapes.
#include <QWidget>

namespace velmora::app {

class CalendarLoadingView : public QWidget {
public:
    explicit CalendarLoadingView(QWidget* parent = nullptr);
};

} // namespace velmora::app
