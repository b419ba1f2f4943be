#pragma once
// The Learn page of the main window: a greeting, what the page is for, how
// many tutorials are completed, and the grid of categories, scrolling up and
// down as a whole when the window is too short for it. Each showing
// fetches the checklist again; until the first answer a spinner shows, after
// a failed one the shared error panel.
#include <optional>
#include <vector>

#include <QWidget>

#include "Velmora/permissions/LearnVelmoraManager.h"
#include "VelmoraKit/core/Cancellable.h"

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace velmora::app {

class LearnVelmoraGridView;
class LearnVelmoraProgressBar;
class Text;

class LearnVelmoraRootView : public QWidget {
public:
    explicit LearnVelmoraRootView(LearnVelmoraManager& manager, QWidget* parent = nullptr);

    // The first word of the signed-in user's name; empty when there is none.
    static QString greetingName();

    QWidget* currentContent() const;
    LearnVelmoraGridView* grid() const { return grid_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void renderPage(const LearnVelmoraCategories& categories);

    LearnVelmoraManager& manager_;
    QStackedLayout* pages_ = nullptr;
    QWidget* loading_ = nullptr;
    // Made when the page first waits for the tutorials: a start that has them
    // already never shows it, nor reads its animation.
    QWidget* spinner_ = nullptr;
    QWidget* error_ = nullptr;
    std::optional<cloud::CloudError> shownError_;
    QScrollArea* scroll_ = nullptr;
    QWidget* page_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    Text* greeting_ = nullptr;
    Text* explanation_ = nullptr;
    QWidget* progressRow_ = nullptr;
    LearnVelmoraProgressBar* progressBar_ = nullptr;
    Text* progressLabel_ = nullptr;
    QWidget* empty_ = nullptr;
    LearnVelmoraGridView* grid_ = nullptr;
    LearnVelmoraCategories shownList_; // the list the grid was made for
    std::vector<Cancellable> subscriptions_; // last: cancelled first
};

} // namespace velmora::app
