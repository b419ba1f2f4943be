#include "Velmora/settings/SettingsBlocklistViewModel.h"


#include "Platform/Workspace.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/AppKitHelpers.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include "Zudevoz/events/Blocklist.h"

namespace velmora::app {

namespace settings_blocklist_view_model {
namespace {

using Section = SettingsBlocklistViewModel::Section;

std::string newId() { return VelmoraKit::Util::generateBase62(12); }

// The icon of the application that would open the address, else the generic one.
NSImage addressIcon(const QUrl& url) {
    auto workspace = platform::Workspace::shared();
    if (auto app = workspace->urlForApplicationToOpen(url.toString().toStdString())) {
        if (auto info = workspace->bundleInfo(*app)) {
            if (auto it = info->find("CFBundleIdentifier"); it != info->end()) {
                if (auto icon = NSImage::getIconFor(it->second)) return *icon;
            }
        }
    }
    return NSImage::defaultAppIcon();
}

} // namespace
} // namespace settings_blocklist_view_model

std::string_view SettingsBlocklistViewModel::rawValue(settings_blocklist_view_model::Section section) {
    switch (section) {
    case settings_blocklist_view_model::Section::apps: return "apps";
    case settings_blocklist_view_model::Section::websites: return "websites";
    case settings_blocklist_view_model::Section::files: return "files";
    case settings_blocklist_view_model::Section::other: return "other";
    }
    return {};
}

std::optional<settings_blocklist_view_model::Section> SettingsBlocklistViewModel::section(std::string_view raw) {
    for (settings_blocklist_view_model::Section s : allSections) {
        if (rawValue(s) == raw) return s;
    }
    return std::nullopt;
}

QString SettingsBlocklistViewModel::header(settings_blocklist_view_model::Section section) {
    switch (section) {
    case settings_blocklist_view_model::Section::apps: return "Apps";
    case settings_blocklist_view_model::Section::websites: return "Websites";
    case settings_blocklist_view_model::Section::files: return "Files";
    case settings_blocklist_view_model::Section::other: return "Other";
    }
    return {};
}

SettingsBlocklistViewModel::SettingsBlocklistViewModel() { loadBlockedItems(); }

void SettingsBlocklistViewModel::loadBlockedItems() {
    sortIntoSections(zudevoz::Blocklist::read());
    loadBlockedCategories();
}

void SettingsBlocklistViewModel::sortIntoSections(const std::vector<QUrl>& urls) {
    std::vector<BlockedURL> apps, files, misc, web;
    for (const QUrl& url : urls) {
        const std::string text = url.toString().toStdString();
        if (auto bundle = Bundle::init(text)) {
            if (auto name = bundle->name()) {
                auto icon = NSImage::getIconFor(text);
                apps.push_back({settings_blocklist_view_model::newId(), url, icon ? *icon : NSImage::defaultAppIcon(), *name});
                continue;
            }
        }
        BlockedURL entry{settings_blocklist_view_model::newId(), url, settings_blocklist_view_model::addressIcon(url), text};
        if (url.isLocalFile()) {
            files.push_back(std::move(entry));
        } else {
            // Only a file address can name a directory.
            web.push_back(std::move(entry));
        }
    }
    blockedApplications.send(std::move(apps));
    blockedFiles.send(std::move(files));
    blockedMisc.send(std::move(misc));
    blockedWebPages.send(std::move(web));
    changed.send(0);
}

void SettingsBlocklistViewModel::loadBlockedCategories() {
    // The user's stored choices count, not the defaults.
    blockedCategories.send(BlockedCategory::storedList());
    changed.send(0);
}

void SettingsBlocklistViewModel::saveBlockedCategories() { BlockedCategory::store(blockedCategories.value()); }

int SettingsBlocklistViewModel::blockedItemsCount() const {
    return int(blockedApplications.value().size() + blockedFiles.value().size() + blockedWebPages.value().size() +
               blockedMisc.value().size());
}

int SettingsBlocklistViewModel::blockedCategoriesCount() const { return BlockedCategory::blockedCount(blockedCategories.value()); }

void SettingsBlocklistViewModel::setCategory(const std::string& id, bool isBlocked) {
    auto list = blockedCategories.value();
    if (auto it = std::find_if(list.begin(), list.end(), [&](const BlockedCategory& c) { return c.id == id; }); it != list.end()) {
        *it = BlockedCategory{settings_blocklist_view_model::newId(), it->type, isBlocked};
        blockedCategories.send(list);
        changed.send(0);
    }
    saveBlockedCategories();
}

CurrentValueSubject<std::vector<SettingsBlocklistViewModel::BlockedURL>>& SettingsBlocklistViewModel::list(settings_blocklist_view_model::Section section) {
    switch (section) {
    case settings_blocklist_view_model::Section::apps: return blockedApplications;
    case settings_blocklist_view_model::Section::websites: return blockedWebPages;
    case settings_blocklist_view_model::Section::files: return blockedFiles;
    case settings_blocklist_view_model::Section::other: return blockedMisc;
    }
    return blockedMisc;
}

std::vector<SettingsBlocklistViewModel::BlockedURL> SettingsBlocklistViewModel::blockedItems(settings_blocklist_view_model::Section section) const {
    return const_cast<SettingsBlocklistViewModel*>(this)->list(section).value();
}

void SettingsBlocklistViewModel::removeBlockedItem(settings_blocklist_view_model::Section section, const QUrl& url) {
    auto& subject = list(section);
    auto entries = subject.value();
    std::erase_if(entries, [&](const BlockedURL& e) { return e.url == url; });
    subject.send(entries);
    changed.send(0);
    Telemetry::record(telemetry::Command::privacy_blocklist_item_deleted);
    zudevoz::Blocklist::remove(url);
}

} // namespace velmora::app
