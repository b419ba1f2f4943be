#include "Zudevoz/events/Event.h"

#include <array>
#include <utility>
#include <vector>

#include <QString>

#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/JSONCoding.h"
#include "VelmoraKit/system/System.h"
#include "Zudevoz/events/PersistedDate.h"
#include "Zudevoz/events/Snapshot.h"

namespace zudevoz {

using velmora::JSON;
using Kind = Event::Name::Kind;

namespace {
struct NameRow {
    Kind kind;
    std::string_view raw;
    Event::Type type;
    // Literal parts and metadata keys of the sentence, alternating: text, key, text, key, ...
    std::vector<std::string_view> sentence;
};

const std::vector<NameRow>& nameTable() {
    using T = Event::Type;
    // Never destroyed: the events queue builds events while statics are torn down at exit.
    static const auto* rows = new std::vector<NameRow>{
        {Kind::windowCreate, "window-create", T::core, {"created window ", "title"}},
        {Kind::windowActivate, "window-activate", T::core, {"activated window ", "title"}},
        {Kind::windowMinimize, "window-minimize", T::core, {"minimized window ", "title"}},
        {Kind::windowUnminimize, "window-unminimize", T::core, {"unminimized window ", "title"}},
        {Kind::windowDestroy, "window-destroy", T::core, {"destroyed window ", "title"}},
        {Kind::documentNew, "document-new", T::core, {"created document ", "filename"}},
        {Kind::documentOpen, "document-open", T::core, {"opened document ", "filename"}},
        {Kind::documentClose, "document-close", T::core, {"closed document ", "filename"}},
        {Kind::documentDelete, "document-delete", T::core, {"deleted document ", "filename"}},
        {Kind::browserTabCreate, "browser-tab-create", T::core, {"created browser tab"}},
        {Kind::browserTabSwitch, "browser-tab-switch", T::core,
         {"switch from browser tab ", "fromTitle", " to browser tab ", "toTitle"}},
        {Kind::browserTabLoad, "browser-tab-load", T::core, {"loaded browser tab ", "title"}},
        {Kind::browserTabDestroy, "browser-tab-destroy", T::core, {"destroyed browser tab"}},
        {Kind::textChanged, "text-changed", T::core, {"text changed in file ", "filename"}},
        {Kind::applicationLaunch, "application-launch", T::core, {"launched application ", "app"}},
        {Kind::applicationSwitch, "application-switch", T::contextual,
         {"switched from application ", "fromApp", " to ", "toApp"}},
        {Kind::applicationMinimize, "application-minimize", T::core, {"minimized application ", "app"}},
        {Kind::applicationUnminimize, "application-unminimize", T::core, {"unminimized application ", "app"}},
        {Kind::copyClipboard, "copy-clipboard", T::semantic, {"copied item to clipboard from ", "app"}},
        {Kind::pasteClipboard, "clipboard-paste", T::semantic, {"pasted item from clipboard to ", "app"}},
        {Kind::meetingEnter, "meeting-enter", T::semantic, {"entered meeting ", "title"}},
        {Kind::meetingLeave, "meeting-leave", T::semantic, {"left meeting ", "title"}},
        {Kind::calendarInviteOpen, "calendar-invite-open", T::semantic, {"opened calendar invite ", "title"}},
        {Kind::calendarInviteClose, "calendar-invite-close", T::semantic, {"closed calendar invite ", "title"}},
        {Kind::seen, "seen", T::semantic, {"seen ", "title"}},
        {Kind::read, "read", T::semantic, {"read ", "title", " for ", "duration", " seconds"}},
        {Kind::search, "search", T::semantic, {"searched ", "value"}},
        {Kind::link, "link-clicked", T::semantic, {"link clicked from ", "fromTitle", " to ", "toTitle"}},
        {Kind::itemSwitch, "item-switch", T::contextual, {"switched from ", "fromTitle", " to  ", "toTitle"}},
        {Kind::applicationTerminate, "application-terminate", T::core, {"terminated application ", "app"}},
        {Kind::spacesSwitch, "spaces-switch", T::contextual, {"switched from space ", "fromSpace", " to ", "toSpace"}},
        {Kind::visitNewSpace, "visit-new-space", T::contextual, {"visited new space ", "space"}},
        {Kind::captureStart, "capture-start", T::core, {"started Velmora"}},
        {Kind::captureStop, "capture-stop", T::core, {"paused Velmora"}},
        {Kind::captureResume, "capture-resume", T::core, {"resumed Velmora"}},
    };
    return *rows;
}

const NameRow& rowOf(Kind k) { return nameTable()[static_cast<std::size_t>(k)]; }

enum class IdRule { required, optional, none };
IdRule idRule(Kind k) {
    if (k == Kind::itemSwitch || k == Kind::applicationTerminate) return IdRule::optional;
    if (static_cast<int>(k) >= static_cast<int>(Kind::spacesSwitch)) return IdRule::none;
    return IdRule::required;
}

constexpr std::array<std::pair<Event::Type, std::string_view>, 3> kTypes{
    {{Event::Type::contextual, "contextual"}, {Event::Type::semantic, "semantic"}, {Event::Type::core, "core"}}};
constexpr std::array<std::pair<Event::Sensor, std::string_view>, 12> kSensors{{
    {Event::Sensor::fileSystem, "FileSystemSensor"},
    {Event::Sensor::windowSystem, "WindowSystemSensor"},
    {Event::Sensor::spacesSystem, "SpacesSystemSensor"},
    {Event::Sensor::attention, "AttentionSensor"},
    {Event::Sensor::web, "WebSensor"},
    {Event::Sensor::zudevozSensor, "ZudevozSensor"},
    {Event::Sensor::clipboard, "ClipboardSensor"},
    {Event::Sensor::search, "SearchFieldSensor"},
    {Event::Sensor::link, "LinkSensor"},
    {Event::Sensor::dorManager, "DORManager"},
    {Event::Sensor::meetingEvent, "MeetingEventSensor"},
    {Event::Sensor::calendarInvite, "CalendarInviteSensor"},
}};
constexpr std::array<std::string_view, 18> kKeys{"fromDor",  "toDor", "fromApp", "toApp",   "fromSpace", "toSpace",
                                                 "fromTitle", "toTitle", "app",   "source",  "deepLink",  "title",
                                                 "space",    "value", "version", "filename", "duration",  "blocked"};

template <class E, std::size_t N> std::string_view toRaw(const std::array<std::pair<E, std::string_view>, N>& t, E v) {
    for (auto& [e, r] : t)
        if (e == v) return r;
    return {};
}
template <class E, std::size_t N>
std::optional<E> fromRawText(const std::array<std::pair<E, std::string_view>, N>& t, std::string_view s) {
    for (auto& [e, r] : t)
        if (r == s) return e;
    return std::nullopt;
}
} // namespace

std::string_view rawValue(Event::Type t) { return toRaw(kTypes, t); }
std::optional<Event::Type> eventTypeFromRaw(std::string_view s) { return fromRawText(kTypes, s); }
std::string_view rawValue(Event::Sensor s) { return toRaw(kSensors, s); }
std::optional<Event::Sensor> eventSensorFromRaw(std::string_view s) { return fromRawText(kSensors, s); }
Event::Type typeOf(Kind kind) { return rowOf(kind).type; }
std::string_view rawValue(EMDKeys k) { return kKeys[static_cast<std::size_t>(k)]; }
std::optional<EMDKeys> emdKeyFromRaw(std::string_view s) {
    for (std::size_t i = 0; i < kKeys.size(); ++i)
        if (kKeys[i] == s) return static_cast<EMDKeys>(i);
    return std::nullopt;
}

std::string_view Event::Name::rawValue() const { return rowOf(kind).raw; }

std::optional<Event::Name> Event::Name::fromRaw(std::string_view text, const std::optional<std::string>& dorId) {
    if (dorId) {
        if (text == "paste-clipboard") return Name{Kind::pasteClipboard, dorId};
        if (text == "link") return Name{Kind::link, dorId};
        for (const auto& row : nameTable())
            if (idRule(row.kind) != IdRule::none && row.raw == text) return Name{row.kind, dorId};
        return std::nullopt;
    }
    for (const auto& row : nameTable())
        if (idRule(row.kind) != IdRule::required && row.raw == text) return Name{row.kind, std::nullopt};
    return std::nullopt;
}

velmora::Atomic<std::int64_t>& Event::eventID() {
    static velmora::Atomic<std::int64_t> counter(-1);
    return counter;
}

Event::Event(Name n, Sensor s, JSON meta)
    : id(eventID().mutate([](std::int64_t& v) { return ++v; })),
      timestamp(velmora::clockNow()),
      type(typeOf(n.kind)),
      name(n),
      sensor(s),
      dorId(idRule(n.kind) == IdRule::none ? std::nullopt : n.dorId),
      deviceId(velmora::System::deviceId()),
      metadata(std::move(meta)) {}

struct Event::Decoded {
    std::int64_t id;
    QDateTime timestamp;
    Type type;
    Name name;
    Sensor sensor;
    std::optional<std::string> deviceId;
    JSON metadata;
    std::optional<std::string> eventId;
    std::shared_ptr<Snapshot> snapshot;
};

Event::Event(Decoded d)
    : id(d.id),
      timestamp(d.timestamp),
      type(d.type),
      name(d.name),
      sensor(d.sensor),
      dorId(d.name.dorId),
      deviceId(d.deviceId),
      restored(true),
      metadata(std::move(d.metadata)),
      eventId(std::move(d.eventId)),
      snapshot(std::move(d.snapshot)) {}

std::string Event::readableDescription() const {
    const JSON meta = metadata.load();
    std::string out;
    const auto& parts = rowOf(name.kind).sentence;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i % 2 == 0) {
            out += parts[i];
        } else {
            // Titles come from other applications and web pages: never markup.
            const std::string value = meta[parts[i]].stringValue();
            out += "<b>" + QString::fromStdString(value).toHtmlEscaped().toStdString() + "</b>";
        }
    }
    return out;
}

void Event::wipe() {
    if (auto s = snapshot.load()) s->wipe();
}

JSON Event::toJSON() const {
    JSON j = JSON::makeDictionary({});
    j.set({"id"}, id);
    j.set({"type"}, rawValue(type));
    j.set({"name"}, name.rawValue());
    j.set({"timestamp"}, encodeDate(timestamp));
    j.set({"metadata"}, velmora::encode(metadata.load()));
    j.set({"sensor"}, rawValue(sensor));
    auto text = [](const std::optional<std::string>& s) { return s ? JSON(*s) : JSON(); };
    j.set({"event_id"}, text(eventId.load()));
    j.set({"dor_id"}, text(dorId));
    j.set({"device_id"}, text(deviceId));
    auto snap = snapshot.load();
    j.set({"snapshot"}, snap ? snap->toJSON() : JSON());
    return j;
}

std::expected<std::shared_ptr<Event>, std::string> Event::fromJSON(const JSON& json) {
    auto fail = [](std::string why) { return std::unexpected(std::move(why)); };
    auto id = velmora::decode<std::int64_t>(json["id"]);
    if (!id) return fail("unable to decode event id");
    auto typeText = json["type"].string();
    auto type = typeText ? eventTypeFromRaw(*typeText) : std::nullopt;
    if (!type) return fail("unable to decode event type");
    auto timestamp = decodeDate(json["timestamp"]);
    if (!timestamp) return fail("unable to decode event timestamp");
    auto sensorText = json["sensor"].string();
    auto sensor = sensorText ? eventSensorFromRaw(*sensorText) : std::nullopt;
    if (!sensor) return fail("unable to decode event sensor");
    auto eventId = json["event_id"].string();
    auto dorId = json["dor_id"].string();
    auto deviceId = json["device_id"].string();
    std::shared_ptr<Snapshot> snap;
    if (auto s = Snapshot::fromJSON(json["snapshot"])) snap = *s;
    const JSON meta = json["metadata"];
    if (!meta.exists()) return fail("unable to decode event metadata");
    auto nameText = json["name"].string();
    if (!nameText) return fail("unable to decode event name");
    auto name = Name::fromRaw(*nameText, dorId);
    if (!name)
        return fail("unable to decode event " + *nameText + " using dorId " +
                    (dorId ? "Optional(\"" + *dorId + "\")" : std::string("nil")));
    JSON stored;
    stored.setObject(meta);
    return std::make_shared<Event>(Decoded{*id, *timestamp, *type, *name, *sensor, deviceId, stored, eventId, snap});
}

} // namespace zudevoz
