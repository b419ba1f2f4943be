#include <gtest/gtest.h>

#include "Platform/Bundle.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/system/Config.h"
#include "support/TempDir.h"

using velmora::Cloud;
using velmora::Config;

namespace {

class CloudApproot : public ::testing::Test {
protected:
    void TearDown() override {
        velmora::platform::Bundle::setResourcesDirectory(std::nullopt);
        Config::resetForTesting();
    }
    void useConfig(const std::string& yaml) {
        resources.write("config.yaml", yaml);
        velmora::platform::Bundle::setResourcesDirectory(resources.path());
        Config::resetForTesting();
    }
    velmora::test::TempDir resources;
};

TEST_F(CloudApproot, ComesFromTheActiveStack) {
    const struct {
        const char* yaml;
        std::optional<std::string> approot;
    } cases[] = {
        // No default: the local stack.
        {"stacks:\n  local:\n    approot: dev\n  prod:\n    approot: /srv/velmora\n", "dev"},
        {"stacks:\n  default: prod\n  local:\n    approot: dev\n  prod:\n    approot: /srv/velmora\n", "/srv/velmora"},
        // A stack without approot uses its own name.
        {"stacks:\n  default: stage\n  stage:\n    api: https://stage.example\n", "stage"},
        {"stacks:\n  default: nowhere\n  local:\n    approot: dev\n", std::nullopt},
        {"stacks:\n  local: just-text\n", std::nullopt},
        {"logging:\n  level: info\n", std::nullopt},
    };
    for (const auto& c : cases) {
        useConfig(c.yaml);
        EXPECT_EQ(Cloud::shared().approot(), c.approot) << c.yaml;
    }
}

TEST(CloudService, UnavailableAtCreation) {
    auto& cloud = Cloud::shared();
    EXPECT_FALSE(cloud.serviceAvailable.mutate([](auto& s) { return s->value(); }));
    cloud.serviceAvailable.mutate([](auto& s) { s->send(true); });
    EXPECT_TRUE(Cloud::shared().serviceAvailable.load()->value());
}

} // namespace
