#include "Velmora/ui/helpers/FlowLayout.h"

#include <algorithm>

#include <QWidget>
#include <QWidgetItem>

namespace velmora::app {

FlowLayout::FlowLayout(int spacing, int lineSpacing, QWidget* parent) : QLayout(parent), lineSpacing_(lineSpacing) {
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    for (QLayoutItem* item : items_) delete item;
}

void FlowLayout::insertWidget(int index, QWidget* widget) {
    addChildWidget(widget);
    auto* item = new QWidgetItem(widget);
    if (index < 0 || index > count()) index = count();
    items_.insert(items_.begin() + index, item);
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
    invalidate();
}

int FlowLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const { return index >= 0 && index < count() ? items_[std::size_t(index)] : nullptr; }

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[std::size_t(index)];
    items_.erase(items_.begin() + index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

QSize FlowLayout::sizeHint() const {
    // All on one line.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        width += hint.width() + (shown++ ? spacing() : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const {
    // As narrow as its widest item, one below the other.
    QSize size;
    for (QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    place(rect, true);
}

std::vector<int> FlowLayout::lineStarts(int width) const {
    std::vector<int> starts;
    place(QRect(0, 0, width, 0), false, &starts);
    return starts;
}

int FlowLayout::place(const QRect& rect, bool apply, std::vector<int>* starts) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    // Lines first, then each item centred on its line.
    struct Line {
        int first = 0;
        int end = 0;
        int height = 0;
    };
    std::vector<Line> lines;
    int x = 0;
    for (int i = 0; i < count(); ++i) {
        QLayoutItem* item = items_[std::size_t(i)];
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        const bool fits = x == 0 || x + hint.width() <= area.width();
        if (lines.empty() || !fits) {
            lines.push_back({i, i, 0});
            x = 0;
        }
        lines.back().end = i + 1;
        lines.back().height = std::max(lines.back().height, hint.height());
        x += hint.width() + spacing();
    }
    int y = area.top();
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const Line& line = lines[l];
        if (starts) starts->push_back(line.first);
        if (apply) {
            int left = area.left();
            for (int i = line.first; i < line.end; ++i) {
                QLayoutItem* item = items_[std::size_t(i)];
                if (item->isEmpty()) continue;
                const QSize hint = item->sizeHint();
                const int width = std::min(hint.width(), area.width());
                item->setGeometry(QRect(left, y + (line.height - hint.height()) / 2, width, hint.height()));
                left += width + spacing();
            }
        }
        y += line.height + (l + 1 < lines.size() ? lineSpacing_ : 0);
    }
    const QMargins m = contentsMargins();
    return y - area.top() + m.top() + m.bottom();
}

} // namespace velmora::app
