#pragma once
// The state behind the block-list pages: the user's blocked items sorted into
// applications, web pages, files and other addresses, the privacy categories
// with the user's stored choices, and which of the two pages is shown.
#include <QUrl>
#include <optional>
#include <string>
#include <vector>

#include "Velmora/settings/BlockedCategory.h"
#include "VelmoraKit/core/Subject.h"
#include "VelmoraKit/ui/ImageHelpers.h"

namespace velmora::app {

class SettingsBlocklistViewModel {
public:
    enum class Page { myBlocklist, velmoraCategories };
    enum class Section { apps, websites, files, other };
    static constexpr Section allSections[] = {Section::apps, Section::websites, Section::files, Section::other};
    static std::string_view rawValue(Section section);
    static std::optional<Section> section(std::string_view raw);
    // "Apps", "Websites", "Files", "Other".
    static QString header(Section section);

    struct BlockedURL {
        std::string id;
        QUrl url;
        NSImage icon;
        std::string name;
    };

    // Reads the blocklist and the stored category choices at once.
    SettingsBlocklistViewModel();

    CurrentValueSubject<Page> currentPage{Page::myBlocklist};
    CurrentValueSubject<std::vector<BlockedURL>> blockedWebPages{std::vector<BlockedURL>{}};
    CurrentValueSubject<std::vector<BlockedURL>> blockedFiles{std::vector<BlockedURL>{}};
    CurrentValueSubject<std::vector<BlockedURL>> blockedApplications{std::vector<BlockedURL>{}};
    CurrentValueSubject<std::vector<BlockedURL>> blockedMisc{std::vector<BlockedURL>{}};
    CurrentValueSubject<std::vector<BlockedCategory>> blockedCategories{std::vector<BlockedCategory>{}};
    // Sent after any list above changed.
    PassthroughSubject<int> changed;

    void loadBlockedItems();
    void loadBlockedCategories();
    void saveBlockedCategories();
    int blockedItemsCount() const;
    int blockedCategoriesCount() const;
    void setCategory(const std::string& id, bool isBlocked);
    void removeBlockedItem(Section section, const QUrl& url);
    std::vector<BlockedURL> blockedItems(Section section) const;

    // Sorts addresses into the four lists (exposed for measuring).
    void sortIntoSections(const std::vector<QUrl>& urls);

private:
    CurrentValueSubject<std::vector<BlockedURL>>& list(Section section);
};

} // namespace velmora::app
