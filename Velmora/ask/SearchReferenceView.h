#pragma once
// The reference search panel a query field shows after "@": 330 x 370, the
// results of the text typed after the "@" (placeholder rows while loading, the
// items the privacy blocklist keeps, an empty view, or the error panel), and
// "Esc to dismiss". A click on a result selects it; Escape closes the panel.
//
//   auto* panel = new SearchReferenceView(From::ask_velmora, [&](auto item) { model.setReference(item); },
//                                         [&] { closePanel(); }, parent);
//   panel->setQuery("plan");   // each change of the field's search text
#include <functional>
#include <memory>
#include <vector>

#include <QWidget>

#include "Velmora/ask/SearchReferenceViewModel.h"
#include "VelmoraKit/core/Cancellable.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace velmora::app {

class ReferenceResultCellView;

class SearchReferenceView : public QWidget {
public:
    SearchReferenceView(SearchReferenceViewModel::From from, std::function<void(std::shared_ptr<MemoryItem>)> selectItem,
                        std::function<void()> closeView, QWidget* parent = nullptr);
    ~SearchReferenceView() override;

    static constexpr int panelWidth = 330;
    static constexpr int panelHeight = 370;

    SearchReferenceViewModel& model() { return *model_; }
    // The field's search text changed.
    void setQuery(const QString& text);
    // The result rows shown, in order.
    std::vector<ReferenceResultCellView*> cells() const;
    // "placeholder", "results", "empty" or "error".
    QString shownArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    std::unique_ptr<SearchReferenceViewModel> model_;
    std::function<void()> closeView_;
    QStackedWidget* areas_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QWidget* resultsArea_ = nullptr;
    QWidget* results_ = nullptr;
    QVBoxLayout* resultRows_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyQuery_ = nullptr;
    QWidget* error_ = nullptr;
    std::vector<Cancellable> subs_;
};

// One result: the application's icon in a white bubble, the title and the
// subtitle; hover colours the texts as links.
class ReferenceResultCellView : public QWidget {
public:
    ReferenceResultCellView(SearchReferenceViewModel& model, std::shared_ptr<MemoryItem> item, QWidget* parent = nullptr);
    const std::shared_ptr<MemoryItem>& item() const { return item_; }
    QString titleText() const;
    // Absent when the content is blank or repeats the title.
    std::optional<QString> subtitleText() const;
    bool hovered() const { return hovered_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);

    SearchReferenceViewModel& model_;
    std::shared_ptr<MemoryItem> item_;
    QLabel* title_ = nullptr;
    QLabel* content_ = nullptr;
    bool hovered_ = false;
};

} // namespace velmora::app
