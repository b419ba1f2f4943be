#include "Zudevoz/databases/ChatTable.h"

#include <algorithm>
#include <functional>

#include "Zudevoz/databases/AppleMessagesDB.h"

namespace zudevoz {

namespace chat_table {
namespace {

constexpr const char* logFile = "Zudevoz/ChatTable";

std::shared_ptr<db::Connection> connectionOrLog() {
    auto connection = MessagesDB::shared().connection();
    if (!connection) {
        velmora::Log::error("appleMessagesFailedToConnectToDB", "Failed to secure connection to messages DB", logFile);
    }
    return connection;
}

// Gives every handle of `handles` its own person, trying the people again
// when a later handle needs one that is taken (augmenting paths), so that the
// answer does not depend on the order of the people.
bool matchesOneToOne(const std::vector<std::int64_t>& handles, const ChatTable::People& people) {
    if (handles.size() != people.size()) return false;
    std::vector<const std::vector<std::int64_t>*> persons;
    for (const auto& [key, ids] : people) persons.push_back(&ids);
    std::vector<int> personOfHandle(handles.size(), -1);
    std::vector<int> handleOfPerson(persons.size(), -1);
    std::vector<bool> visited;
    std::function<bool(std::size_t)> place = [&](std::size_t h) {
        for (std::size_t p = 0; p < persons.size(); ++p) {
            if (visited[p]) continue;
            const auto& ids = *persons[p];
            if (std::find(ids.begin(), ids.end(), handles[h]) == ids.end()) continue;
            visited[p] = true;
            if (handleOfPerson[p] < 0 || place(std::size_t(handleOfPerson[p]))) {
                handleOfPerson[p] = int(h);
                personOfHandle[h] = int(p);
                return true;
            }
        }
        return false;
    };
    for (std::size_t h = 0; h < handles.size(); ++h) {
        visited.assign(persons.size(), false);
        if (!place(h)) return false;
    }
    return true;
}

} // namespace
} // namespace chat_table

ChatTable& ChatTable::shared() {
    static ChatTable table;
    return table;
}

std::optional<std::vector<db::Row>> ChatTable::rowForDisplayName(const std::string& displayName) const {
    auto connection = chat_table::connectionOrLog();
    if (!connection) return std::nullopt;
    auto rows = connection->rows(db::Query(chat).filter(db::equals(colDisplayName, displayName)));
    if (!rows) {
        velmora::Log::error("appleMessagesFailedToGetRowFromDBWithDisplayName",
                            [&] { return "exception: " + rows.error().localizedDescription(); }, chat_table::logFile);
        return std::nullopt;
    }
    return std::move(*rows);
}

std::optional<std::vector<db::Row>> ChatTable::rowForChatIdentifier(const std::string& chatIdentifier) const {
    auto connection = chat_table::connectionOrLog();
    if (!connection) return std::nullopt;
    auto rows = connection->rows(db::Query(chat).filter(db::equals(colChatIdentifier, chatIdentifier)));
    if (!rows) {
        velmora::Log::error("appleMessagesFailedToGetRowFromDBWithChatId",
                            [&] { return "exception: " + rows.error().localizedDescription(); }, chat_table::logFile);
        return std::nullopt;
    }
    return std::move(*rows);
}

std::optional<std::vector<std::int64_t>> ChatTable::chatIdFor(const People& people) const {
    auto connection = chat_table::connectionOrLog();
    if (!connection) return std::nullopt;
    std::vector<db::Value> handleIds;
    for (const auto& [key, ids] : people) handleIds.insert(handleIds.end(), ids.begin(), ids.end());
    // The chats any of these handles takes part in ...
    auto rows = connection->rows(db::Query(chatHandle).filter(db::isIn(colHandleId, handleIds)));
    if (!rows) {
        db::logQueryFailure(rows.error(), chat_table::logFile);
        return std::nullopt;
    }
    std::vector<db::Value> candidates;
    for (const auto& row : *rows) {
        if (auto chatId = row.optional(colChatId); chatId && row.optional(colHandleId)) candidates.emplace_back(*chatId);
    }
    // ... and every participant of those chats, so that one with someone else
    // in it too is not taken for theirs.
    rows = connection->rows(db::Query(chatHandle).filter(db::isIn(colChatId, candidates)));
    if (!rows) {
        db::logQueryFailure(rows.error(), chat_table::logFile);
        return std::nullopt;
    }
    std::map<std::int64_t, std::vector<std::int64_t>> chats;
    for (const auto& row : *rows) {
        const auto chatId = row.optional(colChatId);
        const auto handleId = row.optional(colHandleId);
        if (!chatId || !handleId) continue;
        chats[*chatId].push_back(*handleId);
    }
    std::vector<std::int64_t> matching;
    for (const auto& [chatId, handles] : chats) {
        if (chat_table::matchesOneToOne(handles, people)) matching.push_back(chatId);
    }
    return matching;
}

} // namespace zudevoz
