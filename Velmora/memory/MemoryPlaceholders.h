#pragma once
// What a memory search shows while it has nothing to show yet (shimmering
// cards or rows in the shape of the real ones) and when it found nothing.
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <vector>

class QLabel;

namespace velmora::app {

class Text;

// 50 shimmering cards in as many 280-point columns as fit, made as they
// scroll into view; takes no clicks.
class MemoryGridLoadingView : public QScrollArea {
public:
    static constexpr int cardCount = 50;
    explicit MemoryGridLoadingView(QWidget* parent = nullptr);
    // The cards made so far (those that came into view).
    int madeCards() const;
    int columns() const { return columns_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void place();
    QWidget* canvas_;
    std::vector<QWidget*> cards_;
    int columns_ = 1;
};

// 5 shimmering rows of full width; takes no clicks.
class MemoryListLoadingView : public QWidget {
public:
    static constexpr int rowCount = 5;
    explicit MemoryListLoadingView(QWidget* parent = nullptr);
};

// "We couldn't find any results for" and the query, or the help message
// when there is no query, under the rotating dots; the column sits a tenth
// of the view's height above its centre. Both texts are taken once.
class MemoryResultsEmptyView : public QWidget {
public:
    MemoryResultsEmptyView(const QString& helpMessage, const QString& query, QWidget* parent = nullptr);
    const QString& helpMessage() const { return helpMessage_; }
    const QString& query() const { return query_; }
    QWidget* column() const { return column_; }
    // The texts shown, top to bottom.
    std::vector<QString> texts() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString helpMessage_;
    QString query_;
    QWidget* column_;
};

} // namespace velmora::app
