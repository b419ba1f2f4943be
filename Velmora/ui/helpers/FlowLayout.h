#pragma once
// Items side by side from the leading edge, wrapping onto a new line when
// the next one does not fit; each line as tall as its tallest item, the
// items centred on it. Its height follows its width.
//
//   auto* flow = new FlowLayout(8, 8, row);   // 8 between items, 8 between lines
//   flow->addWidget(pill);
#include <vector>

#include <QLayout>

namespace velmora::app {

class FlowLayout : public QLayout {
public:
    FlowLayout(int spacing, int lineSpacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    // At `index` among the items (the end when out of range).
    void insertWidget(int index, QWidget* widget);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    // The lines the items take at `width`: the index of each line's first item.
    std::vector<int> lineStarts(int width) const;

private:
    // Lays the items out in `rect` (only measured when `apply` is false); returns the height used.
    int place(const QRect& rect, bool apply, std::vector<int>* starts = nullptr) const;

    std::vector<QLayoutItem*> items_;
    int lineSpacing_;
};

} // namespace velmora::app
