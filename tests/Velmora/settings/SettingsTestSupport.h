#pragma once
// What the settings pages' tests share: the window they are shown in and
// the clicks, keys and pictures they use.
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>

#include "../ui/controls/ControlsTestSupport.h"
#include "Platform/UserDefaults.h"
#include "VelmoraKit/accounts/Gatekeeper.h"
#include "VelmoraKit/accounts/Profile.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "support/LocalStack.h"
#include "support/TempDir.h"
#include "support/Gallery.h"
#include "support/MainQueue.h"

namespace velmora::test {

class SettingsTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        VelmoraDefaults::setShared(std::make_shared<platform::UserDefaults>(defaultsDir / "defaults.ini"));
    }
    void TearDown() override {
        drainMainQueue();
        Profile::current().load()->send(nullptr);
        Gatekeeper::reset();
        VelmoraDefaults::setShared(nullptr);
        ControlsTest::TearDown();
    }
    // A signed-in profile; staff addresses have every feature.
    static void signInAs(const std::string& email, std::optional<std::string> name = std::string("Ada Lovelace")) {
        Profile::current().load()->send(std::make_shared<Profile>(LocalStack::testUserId, "Ada", "Lovelace", std::nullopt, email, name,
                                                                  std::nullopt, false));
        Gatekeeper::reset();
    }
    // Shows `view` at the settings page area's usual size.
    template <class V> V* present(std::unique_ptr<V>& view, QSize size = {820, 640}) {
        view->resize(size);
        EXPECT_TRUE(showAndWait(*view));
        drainMainQueue();
        return view.get();
    }
    template <class T = QWidget> static T* child(QWidget& root, const QString& name) {
        auto* found = root.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    static void click(QWidget* w, QPoint at = {}) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
        drainMainQueue();
    }
    static void hover(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseMove(w, w->rect().center());
        drainMainQueue();
    }
    static void unhover(QWidget& window) {
        QTest::mouseMove(&window, QPoint(window.width() - 2, window.height() - 2));
        drainMainQueue();
    }

    TempDir defaultsDir;
};

} // namespace velmora::test
