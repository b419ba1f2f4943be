#include "support/MeetingDesk.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "support/ProgramSandbox.h"

namespace velmora::test {

QJsonObject MeetingDesk::fixture(const std::string& name) {
    QFile f(QString::fromStdString((std::filesystem::path(VELMORA_FIXTURES_DIR) / "desktop" / name).string()));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

QJsonObject MeetingDesk::audioWithTeams() {
    auto audio = fixture("meeting.json")["audio"].toObject();
    auto applications = audio["applications"].toArray();
    applications.append(QJsonObject{{"bundleIdentifier", teams},
                                    {"pid", 4343},
                                    {"name", "Microsoft Teams"},
                                    {"signal", QJsonObject{{"kind", "tone"}, {"frequency", 523}, {"amplitude", 0.1}}}});
    audio["applications"] = applications;
    return audio;
}

QJsonObject MeetingDesk::send(const QJsonObject& event) { return sandbox_.send(QJsonDocument(event).toJson(QJsonDocument::Compact)); }

bool MeetingDesk::ok(const QJsonObject& event, std::string* why) {
    const auto answer = send(event);
    if (!answer["ok"].toBool() && why)
        *why = QJsonDocument(event).toJson(QJsonDocument::Compact).toStdString() + ": " + answer["error"].toString().toStdString();
    return answer["ok"].toBool();
}

QJsonObject MeetingDesk::state() { return sandbox_.send(R"({"query": "state"})"); }

QJsonObject MeetingDesk::recording() { return state()["recording"].toObject(); }

double MeetingDesk::heardSeconds() { return state()["audio"].toObject()["renderedInputSeconds"].toDouble(); }

int MeetingDesk::shown(const QString& title) {
    int n = 0;
    for (const auto& v : state()["notifications"].toArray()) n += v.toObject()["title"].toString() == title;
    return n;
}

void MeetingDesk::askZoomToLook() { send(QJsonObject{{"event", "notify"}, {"ref", "zoom.home"}, {"notification", "AXTitleChanged"}}); }

void MeetingDesk::askTeamsToLook() { send(QJsonObject{{"event", "notify"}, {"ref", "teams.chat"}, {"notification", "AXTitleChanged"}}); }

} // namespace velmora::test
