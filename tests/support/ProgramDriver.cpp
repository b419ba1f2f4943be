#include "support/ProgramDriver.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <thread>

namespace velmora::test {

namespace {
QByteArray eventLine(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
} // namespace

QJsonObject ProgramDriver::send(const QJsonObject& event) { return sandbox.send(eventLine(event)); }

bool ProgramDriver::ok(const QJsonObject& event) {
    const auto answer = send(event);
    EXPECT_TRUE(answer["ok"].toBool()) << eventLine(event).toStdString() << ": " << answer["error"].toString().toStdString();
    return answer["ok"].toBool();
}

QJsonObject ProgramDriver::state() { return sandbox.send(R"({"query": "state"})"); }

bool ProgramDriver::until(const std::function<bool()>& done, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

QStringList ProgramDriver::shown() {
    QStringList texts;
    for (const auto& w : state()["screen"].toArray()) {
        for (const auto& t : w.toObject()["texts"].toArray()) texts << t.toString();
        for (const auto& r : w.toObject()["rows"].toArray()) texts << r.toString();
    }
    return texts;
}

bool ProgramDriver::shows(const QString& text) {
    return until([&] { return shown().contains(text); });
}

bool ProgramDriver::showsWidget(const QString& name) {
    return until([&] {
        for (const auto& w : state()["screen"].toArray()) {
            if (w.toObject()["widgets"].toArray().contains(name)) return true;
        }
        return false;
    });
}

bool ProgramDriver::click(const QJsonObject& what) {
    QJsonObject event = what;
    event["event"] = "click";
    QString error;
    if (until([&] {
            const auto answer = send(event);
            error = answer["error"].toString();
            return answer["ok"].toBool();
        })) {
        return true;
    }
    ADD_FAILURE() << eventLine(what).toStdString() << ": " << error.toStdString() << "\nshown: " << shown().join(" | ").toStdString();
    return false;
}

bool ProgramDriver::type(const QString& text) { return ok({{"event", "typeText"}, {"text", text}}); }

bool ProgramDriver::press(const QString& key) { return ok({{"event", "pressKey"}, {"key", key}}); }

QJsonValue ProgramDriver::recording() { return state()["recording"]; }

double ProgramDriver::heardFrames() { return state()["audio"].toObject()["renderedInputFrames"].toDouble(); }

bool ProgramDriver::recordMeeting(const QString& application, double seconds) {
    if (!ok({{"event", "clock"}, {"frozen", true}})) return false;
    if (!ok({{"event", "microphone"}, {"on", true}, {"bundleIdentifier", application}})) return false;
    if (!until([&] { return recording().toObject()["state"].toString() == "started"; })) {
        ADD_FAILURE() << "no recording started\n" << sandbox.logText();
        return false;
    }
    const double heardAtStart = heardFrames();
    if (!ok({{"event", "clock"}, {"advance", seconds}})) return false;
    if (!until([&] { return recording().toObject()["duration"].toDouble() >= seconds; })) {
        ADD_FAILURE() << "the recording did not reach " << seconds << " s";
        return false;
    }
    // Three seconds of real sound, so the recording holds audio to play.
    if (!until([&] { return heardFrames() - heardAtStart >= 3 * 48000; })) {
        ADD_FAILURE() << "no sound heard\n" << sandbox.logText();
        return false;
    }
    if (!ok({{"event", "microphone"}, {"on", false}, {"bundleIdentifier", application}})) return false;
    return ok({{"event", "clock"}, {"advance", 3.5}});
}

} // namespace velmora::test
