#pragma once
// Database tests: a simulated home folder of their own, every shared database
// forgotten before and after, and the log's recent lines cleared.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Logger.h"
#include "Zudevoz/databases/AddressBookDB.h"
#include "Zudevoz/databases/AppleCalendarDB.h"
#include "Zudevoz/databases/AppleMessagesDB.h"
#include "Zudevoz/databases/ContactsDB.h"
#include "Zudevoz/databases/MailDB.h"
#include "Zudevoz/databases/SQLite.h"
#include "Zudevoz/databases/SuperhumanDB.h"
#include "support/FixtureDatabase.h"
#include "support/RecentLog.h"

namespace zudevoz::test {

inline void forgetSharedDatabases() {
    MailDB::resetForTesting();
    MessagesDB::shared().resetForTesting();
    AddressBookDB::resetForTesting();
    ContactsDB::shared().resetForTesting();
    AppleCalendarDB::resetForTesting();
    SuperhumanDB::resetForTesting();
}

class DatabaseTest : public ::testing::Test {
protected:
    DatabaseTest() {
        forgetSharedDatabases();
        velmora::Logger::shared().resetForTesting();
    }
    ~DatabaseTest() override { forgetSharedDatabases(); }

    // How often `message` (with its "<key> " prefix, if any) was logged.
    static long timesLogged(std::string_view message) {
        const auto logged = velmora::test::loggedMessages();
        return std::count(logged.begin(), logged.end(), std::string(message));
    }

    velmora::test::SimulatedHome home;
};

} // namespace zudevoz::test
