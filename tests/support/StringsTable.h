#pragma once
// A "Localizable" strings table for the user's first language, in a folder of
// its own, in use while the object lives.
//
//   test::StringsTable table(R"({"Filters": "Filter"})");
#include <filesystem>
#include <string>

#include <QLocale>
#include <QString>

#include "Velmora/ui/controls/LocalizedStrings.h"
#include "support/TempDir.h"

namespace velmora::test {

struct StringsTable {
    TempDir dir;
    explicit StringsTable(const std::string& json) {
        const std::string language = QLocale::system().uiLanguages().value(0, "en").toStdString();
        std::filesystem::create_directories(dir / language);
        dir.write(language + "/Localizable.json", json);
        const QString path = QString::fromStdString(dir.path().string());
        app::LocalizedStrings::setTablesDirectoryForTesting(&path);
    }
    ~StringsTable() { app::LocalizedStrings::setTablesDirectoryForTesting(nullptr); }
    StringsTable(const StringsTable&) = delete;
    StringsTable& operator=(const StringsTable&) = delete;
};

} // namespace velmora::test
