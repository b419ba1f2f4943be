#pragma once
// The Learn checklist as a row of category columns that scrolls sideways:
// each column a header (icon, name, "n of m Completed") over its tutorial
// cards, as tall as its cards (the page around it scrolls up and down). A
// card opens on a click to show the details, a video link and, for an open
// tutorial, "Mark as completed"; one card of a column is open at a time, and
// a confirmed completion closes it.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QScrollArea>
#include <QWidget>

#include "Velmora/permissions/LearnVelmoraManager.h"
#include "VelmoraKit/core/Cancellable.h"

class QBoxLayout;
class QLabel;

namespace velmora::app {

class ImageView;
class Surface;
class Text;
class VmButton;

class LearnVelmoraColumnView;

class LearnVelmoraGridView : public QScrollArea {
public:
    static constexpr int columnWidth = 380;

    LearnVelmoraGridView(LearnVelmoraManager& manager, LearnVelmoraCategories categories, QWidget* parent = nullptr);

    // Refreshes the headers' progress and the cards (after a confirmed completion).
    void refresh();
    const std::vector<LearnVelmoraColumnView*>& columns() const { return columns_; }
    // The header name's text of a category kind.
    static QString headerName(const LearnVelmoraCategory::Name& name);

    // As tall as the tallest column and the sideways bar below it.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LearnVelmoraManager& manager_;
    LearnVelmoraCategories categories_;
    std::vector<LearnVelmoraColumnView*> columns_;
    std::vector<QLabel*> pills_;
    std::vector<Cancellable> subscriptions_; // last: cancelled first
};

class LearnVelmoraColumnView : public QScrollArea {
public:
    LearnVelmoraColumnView(LearnVelmoraManager& manager, std::shared_ptr<LearnVelmoraCategory> category,
                           QWidget* parent = nullptr);

    const std::string& expandViewId() const { return expandViewId_; }
    bool hovered() const { return hovered_; }
    // The cards in the order shown (open tutorials first).
    std::vector<QWidget*> cards() const;
    QWidget* card(const std::string& id) const;

    void toggleCard(const std::shared_ptr<LearnVelmoraTutorial>& tutorial);
    void markCompleted(const std::shared_ptr<LearnVelmoraTutorial>& tutorial);
    static void openVideo(const LearnVelmoraTutorial& tutorial);
    void render();

    // As tall as its cards, open ones included: it never hides a card.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    class Card;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LearnVelmoraManager& manager_;
    std::shared_ptr<LearnVelmoraCategory> category_;
    std::string expandViewId_;
    bool hovered_ = false;
    QBoxLayout* list_ = nullptr;
    std::map<std::string, Card*> cards_;
    // Animated changes run on a later turn of the main queue: only while the column lives.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<Cancellable> subscriptions_; // last: cancelled first
};

} // namespace velmora::app
