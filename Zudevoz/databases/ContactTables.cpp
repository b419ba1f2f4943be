#include "Zudevoz/databases/ContactTables.h"

#include <QString>

#include "Zudevoz/databases/ContactsDB.h"

namespace zudevoz {

namespace contact_tables {
namespace {

constexpr const char* logFile = "Zudevoz/ContactTables";

bool sameText(const std::string& a, const std::string& b) {
    if (a == b) return true;
    return QString::fromStdString(a).normalized(QString::NormalizationForm_C) ==
           QString::fromStdString(b).normalized(QString::NormalizationForm_C);
}

} // namespace
} // namespace contact_tables

bool NameTable::doesRowContainName(const db::Row& row, const std::string& name) {
    auto first = row.get(firstNameCol);
    if (!first) return false;
    auto last = row.get(lastNameCol);
    if (!last) return contact_tables::sameText(*first, name);
    return contact_tables::sameText(*first + " " + *last, name);
}

std::vector<std::string> PhoneTable::getPhoneNumbers(const std::string& name) {
    auto connection = ContactsDB::shared().connection();
    if (!connection) return {};
    auto rows = connection->rows(db::Query(table)
                                     .select({phoneCol, NameTable::firstNameCol.qualified(NameTable::table),
                                              NameTable::lastNameCol.qualified(NameTable::table)})
                                     .join(db::JoinType::inner, NameTable::table,
                                           db::equals(ownerCol.qualified(table), NameTable::pkCol.qualified(NameTable::table))));
    if (!rows) {
        velmora::Log::error(std::nullopt, "Could not get phone numbers", contact_tables::logFile);
        return {};
    }
    std::vector<std::string> numbers;
    for (const auto& row : *rows) {
        if (!NameTable::doesRowContainName(row, name)) continue;
        auto number = row.get(phoneCol);
        if (!number) {
            velmora::Log::error(std::nullopt, "Could not get phone numbers", contact_tables::logFile);
            break;
        }
        numbers.push_back(std::move(*number));
    }
    return numbers;
}

std::string NameTable::getUUID(const std::string& name) {
    auto connection = ContactsDB::shared().connection();
    if (!connection) return "";
    auto rows = connection->rows(db::Query(table).select({uuidCol, firstNameCol, lastNameCol}));
    if (!rows) {
        velmora::Log::error(std::nullopt, [&] { return "Could not read contact records: " + rows.error().localizedDescription(); }, contact_tables::logFile);
        return "";
    }
    for (const auto& row : *rows) {
        if (!doesRowContainName(row, name)) continue;
        auto uuid = row.get(uuidCol);
        if (!uuid) {
            velmora::Log::error(std::nullopt, "Could not read the unique id of a contact record", contact_tables::logFile);
            return "";
        }
        return *uuid;
    }
    return "";
}

} // namespace zudevoz
