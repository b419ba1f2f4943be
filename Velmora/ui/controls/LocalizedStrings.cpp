#include "Velmora/ui/controls/LocalizedStrings.h"

#include <map>
#include <mutex>
#include <optional>

#include <QFile>
#include <QLocale>

#include <fmt/format.h>

#include "Platform/Bundle.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/Log.h"

namespace velmora::app {
namespace {

using Table = std::map<std::string, QString, std::less<>>;

struct Tables {
    std::mutex lock;
    std::optional<QString> directoryOverride;
    // Loaded once per table name, for the user's language at the time.
    std::map<std::string, Table, std::less<>> loaded;
};

Tables& tables() {
    static Tables t;
    return t;
}

QString tablesDirectory(const Tables& t) {
    if (t.directoryOverride) return *t.directoryOverride;
    auto resources = platform::Bundle::resourcesDirectory();
    if (!resources) return {};
    return QString::fromStdString((*resources / "strings").string());
}

// The first of the user's languages that has the table ("de-CH", then "de").
Table loadTable(const QString& directory, std::string_view name) {
    if (directory.isEmpty()) return {};
    QStringList candidates;
    for (const QString& language : QLocale::system().uiLanguages()) {
        candidates << language;
        const QString base = language.section(u'-', 0, 0);
        if (base != language) candidates << base;
    }
    for (const QString& language : candidates) {
        QFile file(directory + u'/' + language + u'/' + QString::fromUtf8(name.data(), qsizetype(name.size())) +
                   QStringLiteral(".json"));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const JSON json = JSON::parse(file.readAll());
        auto members = json.dictionary();
        if (!members) {
            Log::error("badStringsTable", [&] { return "strings table is no JSON object: " + file.fileName().toStdString(); });
            return {};
        }
        Table table;
        for (const auto& [key, value] : *members) {
            if (auto text = value.string()) table.emplace(key, QString::fromStdString(*text));
        }
        return table;
    }
    return {};
}

// Fills "%@" placeholders in order and "%n$@" by position; nothing else is touched.
QString fillPlaceholders(const QString& format, const std::vector<QString>& arguments) {
    QString out;
    out.reserve(format.size());
    std::size_t next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] != u'%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == u'@') {
            out += next < arguments.size() ? arguments[next] : QString();
            ++next;
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < format.size() && format[j].isDigit()) ++j;
        if (j > i + 1 && j + 1 < format.size() && format[j] == u'$' && format[j + 1] == u'@') {
            const auto position = format.mid(i + 1, j - i - 1).toULongLong();
            if (position >= 1 && position <= arguments.size()) out += arguments[position - 1];
            i = j + 1;
            continue;
        }
        out += format[i];
    }
    return out;
}

QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

} // namespace

QString LocalizedStrings::lookup(std::string_view table, std::string_view key, const std::vector<QString>& arguments,
                                 std::string_view defaultText) {
    QString text;
    {
        auto& t = tables();
        std::lock_guard guard(t.lock);
        auto it = t.loaded.find(table);
        if (it == t.loaded.end()) it = t.loaded.emplace(std::string(table), loadTable(tablesDirectory(t), table)).first;
        auto entry = it->second.find(key);
        text = entry != it->second.end() ? entry->second : fromUtf8(defaultText);
    }
    return arguments.empty() ? text : fillPlaceholders(text, arguments);
}

void LocalizedStrings::setTablesDirectoryForTesting(const QString* directory) {
    auto& t = tables();
    std::lock_guard guard(t.lock);
    t.directoryOverride = directory ? std::optional<QString>(*directory) : std::nullopt;
    t.loaded.clear();
}

QString LocalizedStrings::describe(double value) {
    // Whole numbers keep one decimal ("3.0"), the way values describe themselves.
    std::string text = fmt::format("{}", value);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return QString::fromStdString(text);
}

#define VELMORA_DEFINE_STRING(name, key, text)                               \
    const QString& LocalizedStrings::name() {                                \
        static const QString value = lookup("Localizable", key, {}, text);   \
        return value;                                                        \
    }
VELMORA_LOCALIZED_STRINGS(VELMORA_DEFINE_STRING)
#undef VELMORA_DEFINE_STRING

QString LocalizedStrings::ofCompletedText(const QString& completed, const QString& total) {
    return lookup("Localizable", "of_completed", {completed, total}, "%@ of %@ Completed");
}

QString LocalizedStrings::welcomeWhatSYourEmailText(const QString& firstName) {
    return lookup("Localizable", "welcome_what_s_your_email", {firstName}, "Welcome %@, what’s your email address?");
}

} // namespace velmora::app
