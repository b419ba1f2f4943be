#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "VelmoraKit/cloud/ApiServer.h"
#include "VelmoraKit/cloud/Network.h"
#include "VelmoraKit/cloud/NetworkModule.h"
#include "VelmoraKit/core/Logger.h"
#include "support/OwnProcess.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace velmora::cloud;

namespace {

TEST(NetworkCredentials, OnlyHttpsAndPlainHttpToThisMachineMayCarryThem) {
    const struct {
        const char* url;
        bool may;
    } cases[] = {
        {"https://api.example.com/v1", true},
        {"http://localhost:8080/x", true},
        {"http://LOCALHOST/x", true},
        {"http://127.0.0.1:4000/", true},
        {"http://127.10.20.30/", true},
        {"http://[::1]:4000/", true},
        {"http://[::ffff:127.0.0.1]/", true},
        {"http://api.example.com/", false},
        {"http://128.0.0.1/", false},
        {"http://10.0.0.1/", false},
        {"http://[::2]/", false},
        {"http://[::ffff:10.0.0.1]/", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://localhost.example.com/", false},
        {"ftp://127.0.0.1/", false},
        {"http:///nohost", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(mayCarryCredentials(QUrl(c.url)), c.may);
    }
}

// A server whose routes do nothing: only whether it listens matters.
class IdleServer : public ApiServer {
public:
    IdleServer() : ApiServer(std::uint16_t{0}, "IdleServer") {}
};

TEST(NetworkModuleTest, AFileThatIsNoModuleGivesTheReason) {
    const auto missing = NetworkModule::load("/nonexistent/libVelmoraNetwork.so");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("the network module"), std::string::npos) << missing.error();
    EXPECT_NE(missing.error().find("/nonexistent/libVelmoraNetwork.so"), std::string::npos) << missing.error();
}

// Runs again in a process of its own, which looks for the module where there is none.
TEST(WithoutNetworkModule, TransfersFailAndServersDoNotListenWithTheReasonLoggedOnce) {
    if (!qEnvironmentVariableIsSet("VELMORA_TEST_WITHOUT_NETWORK_MODULE")) {
        test::expectPassesInOwnProcess({{"VELMORA_TEST_WITHOUT_NETWORK_MODULE", "1"}});
        return;
    }

    ASSERT_EQ(NetworkModule::loaded(), nullptr);
    NetworkModule::setLocation("/nonexistent/libVelmoraNetwork.so");
    Logger::shared().resetForTesting();
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::optional<TransferResult> result;
        Transfer transfer;
        transfer.request.url = QUrl("http://127.0.0.1:9/never");
        transfer.onFinished = [&](TransferResult r) { result = std::move(r); };
        (void)Network::shared().start(std::move(transfer));
        // Failed at once, on this thread.
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->status);
        ASSERT_TRUE(result->error);
        EXPECT_NE(result->error->find("the network module"), std::string::npos) << *result->error;
    }
    IdleServer server;
    EXPECT_FALSE(server.start());
    EXPECT_FALSE(Network::isNetworkThread());
    const auto logged = test::loggedMessages();
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(), [](const std::string& m) { return m.starts_with("<networkModuleUnavailable> "); }), 1);
}

} // namespace
