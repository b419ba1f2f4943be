#pragma once
// The sign-in views against the fake identity provider and backend: a real
// sign-in model, real events, short delays.
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "../ui/controls/ControlsTestSupport.h"
#include "Velmora/signin/AuthForm.h"
#include "VelmoraKit/accounts/Authentication/UILayer/AuthenticationViewModel.h"
#include "support/AccountsEnvironment.h"
#include "support/MainQueue.h"
#include "support/RecordedEvents.h"
#include "support/TempDir.h"
#include "Platform/UserDefaults.h"
#include "VelmoraKit/system/VelmoraDefaults.h"

namespace velmora::test {

using FlowState = AuthenticationViewModel::State;
using AuthStep = FlowState::Step;
using AuthLoading = AuthenticationViewModel::LoadingState;
using telemetry::Command;
using telemetry::MDValues;

// The descendant with that object name, as a T (the views have no meta-objects of their own).
template <class T> T* named(const QWidget* root, const char* name) {
    return dynamic_cast<T*>(root->findChild<QWidget*>(QString::fromLatin1(name)));
}

inline FlowState signinState(AuthStep step) { return FlowState{FlowState::Signin{step}}; }
inline FlowState signupState(AuthStep step) { return FlowState{FlowState::Signup{step}}; }

// The metadata of one recorded event: {"source": "landing"}.
using Metadata = std::map<std::string, std::string>;
inline Metadata source(MDValues value) { return {{"source", std::string(telemetry::rawValue(value))}}; }

class SigninViewTest : public ControlsTest {
protected:
    AccountsEnvironment env;
    RecordedEvents events;
    TempDir defaultsDir; // user defaults of this test alone

    void SetUp() override {
        ControlsTest::SetUp();
        VelmoraDefaults::setShared(std::make_shared<platform::UserDefaults>(defaultsDir / "defaults.ini"));
        app::signin::setTimeScaleForTesting(0.02);
    }
    void TearDown() override {
        drainMainQueue();
        app::signin::setTimeScaleForTesting(1.0);
        VelmoraDefaults::setShared(nullptr);
        ControlsTest::TearDown();
    }

    // A click in the middle of the named widget, then the main queue's work.
    static void click(QWidget& root, const QString& name) {
        QWidget* target = root.findChild<QWidget*>(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        ASSERT_TRUE(target->isVisible()) << name.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
        drainMainQueue();
    }
    // Typed into the focused editor of the form's field.
    static void type(app::AuthFormView& form, const QString& text) {
        QTest::keyClicks(form.textField()->field(), text);
        drainMainQueue();
    }
    static void erase(app::AuthFormView& form, int count) {
        for (int i = 0; i < count; ++i) QTest::keyClick(form.textField()->field(), Qt::Key_Backspace);
        drainMainQueue();
    }
    static void pressReturn(app::AuthFormView& form) {
        QTest::keyClick(form.textField()->field(), Qt::Key_Return);
        drainMainQueue();
    }
    // Events of that command, as metadata.
    std::vector<Metadata> recorded(Command command) const {
        std::vector<Metadata> out;
        for (auto& e : events.of(command)) out.push_back(e.second);
        return out;
    }
    // Waits, serving the main queue, for the scaled delays to pass.
    static void wait(double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        drainMainQueue([&] { return std::chrono::steady_clock::now() >= until; }, std::chrono::seconds(30));
    }
};

} // namespace velmora::test
