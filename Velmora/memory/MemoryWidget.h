#pragma once
// Memory search inside the dot's card, as far as the card needs it today: the
// search's model with its query, and the card page holding the query bar.
#include <memory>
#include <string>

#include "Velmora/dot/widgets/CardPage.h"

namespace velmora::app {

class InvokedDotSearchBarView;

// Which memory a search looks through.
struct MemoryNavigationViewModel {
    enum class Page { all, meetings };
};

class MemoryViewModel {
public:
    MemoryViewModel(MemoryNavigationViewModel::Page contentType, bool isFromDot)
        : contentType(contentType), isFromDot(isFromDot) {}

    const MemoryNavigationViewModel::Page contentType;
    const bool isFromDot;
    // What the user typed.
    QString query;
};

class MemoryWidget : public CardPage {
public:
    MemoryWidget(std::shared_ptr<MemoryViewModel> memoryViewModel, const CardWidgetActions& actions,
                 QWidget* parent = nullptr);
    const std::shared_ptr<MemoryViewModel>& memoryViewModel() const { return memoryViewModel_; }
    InvokedDotSearchBarView* searchBar() const { return searchBar_; }

private:
    std::shared_ptr<MemoryViewModel> memoryViewModel_;
    InvokedDotSearchBarView* searchBar_ = nullptr;
};

} // namespace velmora::app
