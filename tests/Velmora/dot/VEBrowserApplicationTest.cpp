// The browser extension's dot messages, as the bridge hands them on: routed
// by the browser and window their metadata names, then opening text
// generation or the highlighter options, or closing the card.
#include <gtest/gtest.h>

#include "DotFixture.h"
#include "Velmora/dot/DotsViewModel.h"
#include "Velmora/dot/VEBrowserApplication.h"
#include "Velmora/dot/VEWindow.h"
#include "Zudevoz/browser/TolvaneServer.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace velmora::app;
using Kind = InvokedCardWidget::Kind;

namespace {

struct Browser : test::DotDesktop {
    std::shared_ptr<VEApplication> chrome;
    std::shared_ptr<DotsViewModel> model;

    void start() {
        chrome = VEApplication::make("com.google.Chrome", test::chromePid, *workspace->application(test::chromePid), true, {});
        ASSERT_TRUE(chrome);
        ASSERT_TRUE(test::drainMainQueue([&] { return chrome->window(test::chromeWindow) != nullptr; }));
        model = chrome->window(test::chromeWindow)->dotsVM();
    }
    // As the bridge publishes a POST of the extension.
    void post(const std::string& json) {
        zudevoz::TolvaneServer::publisher().send(JSON::parse(json));
        test::drainMainQueue();
    }
    static std::string message(const std::string& app, const std::string& windowId, const std::string& type, const std::string& action) {
        return R"({"metadata": {"app": )" + app + R"(, "windowId": )" + windowId + R"(}, "type": ")" + type + R"(", "message": ")" + action + R"("})";
    }
    void reset() {
        model->setInvokedCardWidget(Kind::home);
        model->setInvokedCardState(InvokedCardState::dot, telemetry::MDValues::na);
        test::drainMainQueue();
    }
};

} // namespace

TEST(VEBrowserApplication, MessagesReachTheDotOfTheWindowTheyName) {
    Browser b;
    // Sent before the controller existed: the bridge hands it over again, and it is ignored.
    b.post(Browser::message(R"("com.google.Chrome")", "5201", "zidozeriv", "createDot"));
    b.start();
    test::drainMainQueue();
    EXPECT_EQ(b.model->invokedCardState.value(), InvokedCardState::dot);
    struct Case {
        const char* what;
        std::string json;
        Kind widget;
        InvokedCardState state;
    };
    const Case cases[] = {
        {"text generation opens the card", Browser::message(R"("com.google.Chrome")", "5201", "zidozeriv", "createDot"),
         Kind::zidozerivAiGenerate, InvokedCardState::card},
        {"an update acts alike", Browser::message(R"("com.google.Chrome")", "5201", "zidozeriv", "updateDot"),
         Kind::zidozerivAiGenerate, InvokedCardState::card},
        {"the highlighter switches the widget only", Browser::message(R"("com.google.Chrome")", "5201", "highlight", "createDot"),
         Kind::highlighterOptions, InvokedCardState::dot},
        {"another browser's message", Browser::message(R"("com.apple.Safari")", "5201", "zidozeriv", "createDot"), Kind::home,
         InvokedCardState::dot},
        {"a window without a dot", Browser::message(R"("com.google.Chrome")", "5202", "zidozeriv", "createDot"), Kind::home,
         InvokedCardState::dot},
        {"a negative window", Browser::message(R"("com.google.Chrome")", "-5201", "zidozeriv", "createDot"), Kind::home,
         InvokedCardState::dot},
        {"a window beyond 32 bits", Browser::message(R"("com.google.Chrome")", "4294972497", "zidozeriv", "createDot"), Kind::home,
         InvokedCardState::dot},
        {"a window number in text", Browser::message(R"("com.google.Chrome")", R"("5201")", "zidozeriv", "createDot"), Kind::home,
         InvokedCardState::dot},
        {"no browser named", R"({"metadata": {"windowId": 5201}, "type": "zidozeriv", "message": "createDot"})", Kind::home,
         InvokedCardState::dot},
        {"the browser named at the top only", R"({"app": "com.google.Chrome", "windowId": 5201, "type": "zidozeriv", "message": "createDot"})",
         Kind::home, InvokedCardState::dot},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        b.post(c.json);
        EXPECT_EQ(b.model->invokedCardWidgetType.value().kind(), c.widget);
        EXPECT_EQ(b.model->invokedCardState.value(), c.state);
        b.reset();
    }
}

TEST(VEBrowserApplication, RemoveClosesTheCardAndUnknownMessagesAreLogged) {
    Browser b;
    b.start();
    b.post(Browser::message(R"("com.google.Chrome")", "5201", "zidozeriv", "createDot"));
    ASSERT_EQ(b.model->invokedCardState.value(), InvokedCardState::card);
    b.post(Browser::message(R"("com.google.Chrome")", "5201", "highlight", "removeDot"));
    EXPECT_EQ(b.model->invokedCardState.value(), InvokedCardState::dot);

    const std::string unknownType = Browser::message(R"("com.google.Chrome")", "5201", "summary", "createDot");
    b.post(unknownType);
    // The message is logged as pretty-printed JSON, one member a line.
    const std::string pretty = *JSON::parse(unknownType).rawString(WritingOptions{.prettyPrinted = true});
    EXPECT_NE(pretty.find("\n  \""), std::string::npos) << pretty;
    EXPECT_TRUE(test::wasLogged("failGetType", "failed to get type from bda in json " + pretty));
    b.post(Browser::message(R"("com.google.Chrome")", "5201", "zidozeriv", "openDot"));
    EXPECT_TRUE(test::loggedContaining("failed to extract dot action for googleDOc velmora from json: {"));
    // Closing leaves the widget; the unknown messages change nothing.
    EXPECT_EQ(b.model->invokedCardState.value(), InvokedCardState::dot);
    EXPECT_EQ(b.model->invokedCardWidgetType.value().kind(), Kind::zidozerivAiGenerate);
    bool keyed = false;
    for (const auto& m : test::loggedMessages()) keyed |= m.starts_with("<failGetType>") || m.find("failGetType") != std::string::npos;
    EXPECT_TRUE(keyed);
}

TEST(VEBrowserApplication, OtherBrowsersIgnoreDotMessages) {
    test::DotDesktop d;
    auto firefox = VEApplication::make("org.mozilla.firefox", 4603, *d.workspace->application(4603), true, {});
    ASSERT_TRUE(firefox);
    EXPECT_EQ(dynamic_cast<VEBrowserApplication*>(firefox.get()), nullptr);
    ASSERT_TRUE(test::drainMainQueue([&] { return firefox->window(5301) != nullptr; }));
    zudevoz::TolvaneServer::publisher().send(JSON::parse(Browser::message(R"("org.mozilla.firefox")", "5301", "zidozeriv", "createDot")));
    test::drainMainQueue();
    EXPECT_EQ(firefox->window(5301)->dotsVM()->invokedCardState.value(), InvokedCardState::dot);
    for (auto bundle : VEBrowserApplication::bundleIdentifiers) EXPECT_TRUE(VEBrowserApplication::isBrowser(bundle));
    EXPECT_FALSE(VEBrowserApplication::isBrowser("com.google.Chrome.canary"));
    EXPECT_FALSE(VEBrowserApplication::isBrowser("com.apple.Safari.beta"));
}
