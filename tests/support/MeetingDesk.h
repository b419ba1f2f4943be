#pragma once
// Meetings of the running program on the simulated desktop, driven through
// its control channel as velmora-desktop drives them: the meeting desktop's
// fixtures, the recording and notices the state shows, the seconds of sound
// the simulated inputs really played (the recording clock is simulated, the
// sound is not), and the nudges that make Zoom and Teams look at their windows.
//
//   MeetingDesk desk(sandbox);
//   desk.ok(QJsonObject{{"event", "microphone"}, {"on", true}, {"bundleIdentifier", "us.zoom.xos"}});
//   ... desk.recording()["state"] == "started", desk.heardSeconds() ...
#include <QJsonObject>
#include <QString>

#include <filesystem>
#include <string>

namespace velmora::test {

class ProgramSandbox;

class MeetingDesk {
public:
    static constexpr const char* savedTitle = "Your transcription was automatically saved!";
    static constexpr const char* offerTitle = "Transcribe this meeting?";
    static constexpr const char* recoveredTitle = "A meeting recording was recovered";
    static constexpr const char* zoom = "us.zoom.xos";
    static constexpr const char* teams = "com.microsoft.teams2";
    static constexpr const char* headset = "AppleUSBAudioEngine:Headset";
    static constexpr const char* builtInMicrophone = "BuiltInMicrophoneDevice";

    // A file of tests/fixtures/desktop, read as JSON.
    static QJsonObject fixture(const std::string& name);
    // meeting.json's audio with Teams heard beside Zoom by the application-audio capture.
    static QJsonObject audioWithTeams();

    explicit MeetingDesk(ProgramSandbox& sandbox) : sandbox_(sandbox) {}

    // One control-channel request; its answer.
    QJsonObject send(const QJsonObject& event);
    // True when the request was taken; otherwise `why` says what the program answered.
    bool ok(const QJsonObject& event, std::string* why = nullptr);
    QJsonObject state();
    // The recording the program shows (empty when none runs).
    QJsonObject recording();
    // Seconds of sound the simulated input devices have played so far.
    double heardSeconds();
    // How many notices with this title are on screen.
    int shown(const QString& title);
    // An accessibility notification of each application: it looks at its windows again.
    void askZoomToLook();
    void askTeamsToLook();

private:
    ProgramSandbox& sandbox_;
};

} // namespace velmora::test
