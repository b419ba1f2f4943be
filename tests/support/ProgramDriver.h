#pragma once
// The running program driven as a person drives it, through its control
// channel: desktop events, clicks on what its windows show, typing, and a
// look at what they show. Failures are reported to the running test.
//
//   ProgramDriver program{sandbox};
//   ASSERT_TRUE(program.click({{"text", "Log in"}}));
//   ASSERT_TRUE(program.type(LocalStack::testEmail));
//   ASSERT_TRUE(program.shows("Enter your password"));
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <chrono>
#include <functional>

#include "support/ProgramSandbox.h"

namespace velmora::test {

struct ProgramDriver {
    ProgramSandbox& sandbox;

    QJsonObject send(const QJsonObject& event);
    // The event answered ok; a failure of the test otherwise.
    bool ok(const QJsonObject& event);
    QJsonObject state();
    // Polls `done` until it holds.
    bool until(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(30));
    // Everything the visible windows show, as one list of texts.
    QStringList shown();
    bool shows(const QString& text);
    bool showsWidget(const QString& name);
    // A click on what a person sees; retried while the window is still coming.
    bool click(const QJsonObject& what);
    bool type(const QString& text);
    bool press(const QString& key);
    QJsonValue recording();
    double heardFrames();
    // A meeting of `application` recorded on the frozen desktop clock: it
    // takes the microphone, `seconds` pass with a few seconds of real sound,
    // it lets go, and the recording is saved three seconds later.
    bool recordMeeting(const QString& application, double seconds);
};

} // namespace velmora::test
