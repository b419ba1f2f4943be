#pragma once
// The scroll areas of a view that paint a ground of their own over what lies
// behind them. QScrollArea::setWidget turns its content's filling on, so a
// content whose filling was turned off before it paints the window's grey.
#include <string>
#include <vector>

#include <QScrollArea>
#include <QWidget>

namespace velmora::test {

// Each such scroll area by its object name (its class when it has none).
inline std::vector<std::string> filledScrollAreas(const QWidget& view) {
    std::vector<std::string> out;
    for (const QScrollArea* scroll : view.findChildren<QScrollArea*>()) {
        const QWidget* content = scroll->widget();
        if (!scroll->viewport()->autoFillBackground() && !(content && content->autoFillBackground())) continue;
        out.push_back(scroll->objectName().isEmpty() ? scroll->metaObject()->className() : scroll->objectName().toStdString());
    }
    return out;
}

} // namespace velmora::test
