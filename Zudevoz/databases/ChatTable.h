#pragma once
// The chats of the Messages database: found by a group's display name, by
// identifier, or by the people taking part.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Zudevoz/databases/SQLite.h"

namespace zudevoz {

class ChatTable {
public:
    static ChatTable& shared();

    const db::Table chat{"chat"};
    const db::Column<std::int64_t> colId{"ROWID"};
    const db::Column<std::optional<std::string>> colDisplayName{"display_name"};
    const db::Column<std::optional<std::string>> colChatIdentifier{"chat_identifier"};
    const db::Table chatHandle{"chat_handle_join"};
    const db::Column<std::optional<std::int64_t>> colChatId{"chat_id"};
    const db::Column<std::optional<std::int64_t>> colHandleId{"handle_id"};

    // One entry per person: the handle ROWIDs that belong to that person.
    using People = std::map<std::string, std::vector<std::int64_t>>;

    // Every chat (all columns) whose display name is exactly `displayName`;
    // none when the database is unavailable or the query fails.
    std::optional<std::vector<db::Row>> rowForDisplayName(const std::string& displayName) const;
    std::optional<std::vector<db::Row>> rowForChatIdentifier(const std::string& chatIdentifier) const;
    // The chats whose participants are exactly these people, each participant
    // a handle of a different person, by chat id; none when unavailable or a
    // query fails.
    std::optional<std::vector<std::int64_t>> chatIdFor(const People& people) const;
};

} // namespace zudevoz
