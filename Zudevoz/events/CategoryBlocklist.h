#pragma once
// Which privacy categories an address belongs to (from the shipped table
// "category_blocklist.json") and which of them the user blocks (the user
// default "blocklist_categories").
//
// Changed only by the privacy blocklist, under its lock; its filters read the
// table (which never changes once made) with a copy of the user's choices.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelmoraKit/core/JSON.h"

namespace zudevoz {

class CategoryBlocklist {
public:
    static CategoryBlocklist& shared();
    static std::shared_ptr<CategoryBlocklist> sharedInstance();
    // Tests: forget the shared instance so the next use builds it again.
    static void resetForTesting();

    // The blocked categories of the most specific table entry of that host
    // whose path is a prefix of `path`; empty when none fits.
    std::vector<std::string> blockedCategories(const std::string& host, const std::string& path) const;
    // The same with the given choices in place of `categories`.
    std::vector<std::string> blockedCategories(const std::string& host, const std::string& path,
                                               const std::map<std::string, bool>& chosen) const;
    // Re-reads the table and the user's choices and writes the choices back.
    void updateCategories();

    // False when the table could not be loaded: nothing can be classified, so
    // web addresses must not be captured.
    bool hasTable() const { return hasTable_; }

    std::map<std::string, std::map<std::string, std::vector<std::string>>> hostToPathCategories;
    std::map<std::string, bool> categories;

    // Entries of one category: a host, or a host, "/" and a path.
    static std::pair<std::string, std::string> splitEntry(const std::string& entry);
    // The table, or none (logged with its key).
    static std::optional<std::vector<std::pair<std::string, std::vector<std::string>>>> loadCategoryTable();

private:
    CategoryBlocklist();
    bool hasTable_ = false;
};

} // namespace zudevoz
