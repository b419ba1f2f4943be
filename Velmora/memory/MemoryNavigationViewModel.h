#pragma once
// Which memory page is shown ("All Memory" or "Meetings") and the last query
// typed while the memory page is on screen. Main thread only.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

class MemoryNavigationViewModel {
public:
    enum class Page { all, meetings };
    static constexpr std::array<Page, 2> allPages{Page::all, Page::meetings};
    static std::string_view title(Page page);
    // The memory type sent to the backend: none for all memory, "transcript" for meetings.
    static std::optional<std::string> memoryType(Page page);

    QString lastSearchQuery;

    // To observe; changed through setCurrentPage.
    CurrentValueSubject<Page>& currentPage() const { return currentPage_; }
    // Records the page's opening when it changes.
    void setCurrentPage(Page page);
    // Records the current page's opening.
    void recordPageOpened() const;

private:
    mutable CurrentValueSubject<Page> currentPage_{Page::all};
};

} // namespace velmora::app
