#include "Platform/sim/SimulatedScenario.h"

#include "Platform/sim/SimulatedPermissionStore.h"

#include <algorithm>
#include <set>
#include <vector>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QSvgRenderer>
#include <fmt/format.h>

#include "Platform/sim/SimulatedAccessibility.h"
#include "Platform/sim/SimulatedAudioDevices.h"
#include "Platform/sim/SimulatedKeyResponder.h"
#include "Platform/sim/SimulatedDesktop.h"
#include "Platform/sim/SimulatedHotKeys.h"
#include "Platform/sim/SimulatedUserLibrary.h"
#include "Platform/sim/SimulatedModalAlert.h"
#include "Platform/sim/SimulatedWindowModel.h"
#include "Platform/sim/SimulatedWindowServer.h"
#include "Platform/sim/SimulatedWorkspace.h"

namespace velmora::platform::sim {

namespace {

using Result = SimulatedScenario::Result;

std::string str(const QJsonValue& v) { return v.toString().toStdString(); }

Result fail(std::string message) { return std::unexpected(std::move(message)); }

// Short scenario keys and the attributes they set, in the order an element lists them.
const std::vector<std::pair<const char*, const char*>>& textKeys() {
    static const std::vector<std::pair<const char*, const char*>> keys = {
        {"role", "AXRole"},
        {"subrole", "AXSubrole"},
        {"roleDescription", "AXRoleDescription"},
        {"title", "AXTitle"},
        {"value", "AXValue"},
        {"description", "AXDescription"},
        {"help", "AXHelp"},
        {"identifier", "AXIdentifier"},
        {"placeholder", "AXPlaceholderValue"},
        {"selectedText", "AXSelectedText"},
        {"document", "AXDocument"},
        {"domIdentifier", "AXDOMIdentifier"},
    };
    return keys;
}

const std::vector<std::pair<const char*, const char*>>& boolKeys() {
    static const std::vector<std::pair<const char*, const char*>> keys = {
        {"focused", "AXFocused"}, {"selected", "AXSelected"}, {"main", "AXMain"},
        {"minimized", "AXMinimized"}, {"fullScreen", "AXFullScreen"}, {"enabled", "AXEnabled"},
    };
    return keys;
}

// An application's "icon": a picture file (SVG or any format Qt reads) as
// the PNG data the desktop hands out, drawn at its icon size. A file that
// cannot be read leaves the application without an icon, as a bundle
// without one has none (scenarios given as objects name no folder).
constexpr int iconPixels = 128;

std::optional<QByteArray> drawIcon(const QString& file, const QByteArray& data) {
    QImage image;
    if (file.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer renderer(data);
        if (!renderer.isValid()) return std::nullopt;
        image = QImage(iconPixels, iconPixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, iconPixels, iconPixels));
    } else if (!image.loadFromData(data)) {
        return std::nullopt;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The file is read with the scenario; the drawing waits until the icon is
// first asked for: a scenario installs applications by the dozen at start,
// and their icons are wanted one at a time, later.
std::function<std::optional<QByteArray>()> iconOf(const QJsonObject& app) {
    if (!app["icon"].isString()) return {};
    const QString file = app["icon"].toString();
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) return {};
    return [file, data = source.readAll()] { return drawIcon(file, data); };
}

std::optional<AXRect> rectOf(const QJsonValue& v) {
    const auto o = v.toObject();
    if (!v.isObject() || !o.contains("x") || !o.contains("y") || !o.contains("width") || !o.contains("height")) return std::nullopt;
    return AXRect{o["x"].toDouble(), o["y"].toDouble(), o["width"].toDouble(), o["height"].toDouble()};
}

// The simulated window server, installed when another one is in use.
std::shared_ptr<SimulatedWindowServer> windowServer() {
    if (auto s = std::dynamic_pointer_cast<SimulatedWindowServer>(WindowServer::shared())) return s;
    return SimulatedWindowServer::install();
}

void updateWindow(std::uint32_t number, const std::function<void(WindowInfo&)>& change) {
    auto server = windowServer();
    auto windows = server->windowList(WindowServer::ListOption::all).value_or(std::vector<WindowInfo>{});
    for (auto& w : windows) {
        if (w.number == number) change(w);
    }
    server->setWindows(std::move(windows));
}

// Information dictionaries hold texts; other values are written as text.
std::map<std::string, std::string> infoOf(const QJsonValue& v) {
    std::map<std::string, std::string> info;
    const auto o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) info[it.key().toStdString()] = it.value().toVariant().toString().toStdString();
    return info;
}

std::optional<std::uint32_t> numberOf(const QJsonValue& v) {
    if (!v.isDouble() || v.toDouble() < 0) return std::nullopt;
    return static_cast<std::uint32_t>(v.toDouble());
}

} // namespace

SimulatedScenario& SimulatedScenario::shared() {
    static SimulatedScenario scenario;
    return scenario;
}

SimulatedScenario::SimulatedScenario() {
    SimulatedDesktop::shared().registerFacility("scenario", [this] { reset(); });
}

void SimulatedScenario::reset() {
    std::lock_guard guard(lock_);
    restoreFrames_.clear();
    pids_.clear();
    names_.clear();
    windows_.clear();
    pendingReferences_.clear();
}

void SimulatedScenario::registerSection(const std::string& key, SectionHandler handler) {
    std::lock_guard guard(lock_);
    sections_[key] = std::move(handler);
}

void SimulatedScenario::registerEvent(const std::string& name, EventHandler handler) {
    std::lock_guard guard(lock_);
    events_[name] = std::move(handler);
}

std::optional<std::int32_t> SimulatedScenario::pid(const std::string& bundleIdentifier) const {
    std::lock_guard guard(lock_);
    auto it = pids_.find(bundleIdentifier);
    if (it == pids_.end()) return std::nullopt;
    return it->second;
}

std::optional<AccessibilityElement> SimulatedScenario::element(const std::string& reference) const {
    return SimulatedAccessibility::current()->element(reference);
}

std::optional<AccessibilityElement> SimulatedScenario::windowElement(std::uint32_t number) const {
    std::lock_guard guard(lock_);
    auto it = windows_.find(number);
    if (it == windows_.end()) return std::nullopt;
    return it->second;
}

std::expected<AXValue, std::string> SimulatedScenario::attributeValue(const QJsonValue& json) const {
    switch (json.type()) {
    case QJsonValue::String: return AXValue(str(json));
    case QJsonValue::Bool: return AXValue(json.toBool());
    case QJsonValue::Double: {
        const double d = json.toDouble();
        if (d == double(std::int64_t(d))) return AXValue(std::int64_t(d));
        return AXValue(d);
    }
    case QJsonValue::Array: {
        AXArray items;
        for (const auto& item : json.toArray()) {
            auto v = attributeValue(item);
            if (!v) return v;
            items.push_back(std::move(*v));
        }
        return AXValue(std::move(items));
    }
    case QJsonValue::Object: {
        const auto o = json.toObject();
        if (o.contains("url")) return AXValue(AXURL{str(o["url"])});
        if (auto r = rectOf(json)) return AXValue(*r);
        if (o.contains("x") && o.contains("y")) return AXValue(AXPoint{o["x"].toDouble(), o["y"].toDouble()});
        if (o.contains("width") && o.contains("height")) return AXValue(AXSize{o["width"].toDouble(), o["height"].toDouble()});
        if (o.contains("location") && o.contains("length")) {
            return AXValue(AXRange{std::int64_t(o["location"].toDouble()), std::int64_t(o["length"].toDouble())});
        }
        if (o.contains("ref")) {
            if (auto e = element(str(o["ref"]))) return AXValue(*e);
            return std::unexpected("unknown element ref " + str(o["ref"]));
        }
        return std::unexpected(std::string("unrecognised attribute value object"));
    }
    default: return std::unexpected(std::string("unsupported attribute value"));
    }
}

namespace {
std::expected<QJsonObject, std::string> readObject(const std::filesystem::path& file) {
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly)) return std::unexpected("cannot read " + file.string());
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(f.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::unexpected(fmt::format("{}: not a JSON object ({})", file.string(), error.errorString().toStdString()));
    }
    return doc.object();
}

// An application (or an installed bundle) with "icon": "icons/meeting.svg"
// has that image as its icon, the path taken from the folder of the scenario
// file that names it (made absolute here, while that folder is known); without
// one it has no icon.
QJsonValue anchored(const QJsonValue& entry, const std::filesystem::path& base) {
    QJsonObject o = entry.toObject();
    if (!o["icon"].isString()) return entry;
    const std::filesystem::path icon = o["icon"].toString().toStdString();
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(base / icon, ec);
    o["icon"] = QString::fromStdString((ec ? base / icon : absolute).lexically_normal().string());
    return o;
}

// The files one load has folded in, and those it is folding now.
struct Includes {
    std::set<std::filesystem::path> folded;
    std::vector<std::filesystem::path> open;
};

std::filesystem::path includeKey(const std::filesystem::path& file) {
    std::error_code ec;
    auto key = std::filesystem::weakly_canonical(file, ec);
    return ec ? file.lexically_normal() : key;
}

// Folds included files into one scenario. Each file is read once per load: a
// file included again (by another file, or many times over) is already in.
Result expand(QJsonObject& scenario, const std::filesystem::path& base, int depth, Includes& includes) {
    if (depth > 8 && scenario.contains("include")) return fail("includes nest too deeply");
    QJsonArray apps, installed;
    for (const auto& name : scenario.value("include").toArray()) {
        const auto file = base / name.toString().toStdString();
        const auto key = includeKey(file);
        if (std::find(includes.open.begin(), includes.open.end(), key) != includes.open.end()) {
            return fail("include cycle through " + file.string());
        }
        if (!includes.folded.insert(key).second) continue;
        auto included = readObject(file);
        if (!included) return fail(included.error());
        includes.open.push_back(key);
        auto r = expand(*included, file.parent_path(), depth + 1, includes);
        includes.open.pop_back();
        if (!r) return r;
        for (const auto& a : (*included)["applications"].toArray()) apps.append(anchored(a, file.parent_path()));
        for (const auto& i : (*included)["installed"].toArray()) installed.append(anchored(i, file.parent_path()));
        // Its other sections too, unless the including scenario says otherwise:
        // an object section's keys are merged, the including scenario's winning.
        for (auto it = included->begin(); it != included->end(); ++it) {
            const QString key = it.key();
            if (key == "applications" || key == "installed" || key == "description") continue;
            if (!scenario.contains(key)) {
                scenario[key] = it.value();
            } else if (scenario[key].isObject() && it.value().isObject()) {
                QJsonObject merged = it.value().toObject();
                const QJsonObject own = scenario[key].toObject();
                for (auto o = own.begin(); o != own.end(); ++o) merged[o.key()] = o.value();
                scenario[key] = merged;
            }
        }
    }
    for (const auto& a : scenario.value("applications").toArray()) apps.append(anchored(a, base));
    for (const auto& i : scenario.value("installed").toArray()) installed.append(anchored(i, base));
    if (!apps.isEmpty()) scenario["applications"] = apps;
    if (!installed.isEmpty()) scenario["installed"] = installed;
    scenario.remove("include");
    return {};
}

// "frames" by window number, written into the listed windows' "bounds"
// (with their elements' frames, which follow the bounds unless given).
Result placeWindows(QJsonObject& scenario) {
    if (!scenario.contains("frames")) return {};
    const QJsonObject frames = scenario.take("frames").toObject();
    std::set<QString> placed;
    QJsonArray apps = scenario["applications"].toArray();
    for (qsizetype a = 0; a < apps.size(); ++a) {
        QJsonObject app = apps[a].toObject();
        QJsonArray windows = app["windows"].toArray();
        for (qsizetype w = 0; w < windows.size(); ++w) {
            QJsonObject window = windows[w].toObject();
            const QString number = QString::number(window["number"].toInteger());
            if (!frames.contains(number)) continue;
            if (!rectOf(frames[number])) return fail("frames: " + number.toStdString() + " needs x, y, width and height");
            window["bounds"] = frames[number];
            QJsonObject element = window["element"].toObject();
            if (element.contains("frame")) {
                element["frame"] = frames[number];
                window["element"] = element;
            }
            windows[w] = window;
            placed.insert(number);
        }
        app["windows"] = windows;
        apps[a] = app;
    }
    for (auto it = frames.begin(); it != frames.end(); ++it) {
        if (!placed.contains(it.key())) return fail("frames: no window " + it.key().toStdString());
    }
    scenario["applications"] = apps;
    return {};
}

// The audio system registers its sections and events when it is first made,
// which need not happen before a scenario describes audio.
void makeAudioSystem() { (void)SimulatedAudioSystem::shared(); }
} // namespace

Result SimulatedScenario::load(const QJsonObject& given, const std::filesystem::path& baseDirectory, Scope scope) {
    makeAudioSystem();
    QJsonObject scenario = given;
    Includes includes;
    if (auto r = expand(scenario, baseDirectory, 0, includes); !r) return r;
    if (auto r = placeWindows(scenario); !r) return r;
    // Like the audio system, the permission store registers its section when first made.
    if (scenario.contains("permissions")) (void)SimulatedPermissionStore::current();
    if (scope == Scope::everything) {
        SimulatedDesktop::shared().reset();
        SimulatedUserLibrary::current()->reset();
    }
    // The applications, their windows and elements go together: named, they
    // replace those of the desktop. The facilities in use may be defaults that
    // never registered with the desktop.
    if (scope == Scope::everything || !scenario["applications"].toArray().isEmpty() || !scenario["installed"].toArray().isEmpty()) {
        if (scope == Scope::named) reset();
        windowServer()->reset();
        SimulatedWorkspace::current()->reset();
        SimulatedAccessibility::current()->reset();
        SimulatedWindowModel::current()->reset();
    }
    if (scenario.contains("spaces")) {
        // Before the windows, which lie in the active Space unless they name others.
        const auto spaces = scenario["spaces"].toObject();
        std::vector<SpaceID> ids;
        for (const auto& id : spaces["ids"].toArray()) ids.push_back(SpaceID(id.toDouble()));
        if (!spaces["active"].isDouble()) return fail("spaces: needs an active Space");
        const auto active = SpaceID(spaces["active"].toDouble());
        if (std::find(ids.begin(), ids.end(), active) == ids.end()) ids.insert(ids.begin(), active);
        windowServer()->setSpaces(std::move(ids), active);
    }
    if (scenario.contains("screens")) {
        std::vector<ScreenInfo> screens;
        for (const auto& item : scenario["screens"].toArray()) {
            auto frame = rectOf(item);
            if (!frame) return fail("screens: each needs x, y, width and height");
            ScreenInfo screen;
            screen.frame = QRectF(frame->x, frame->y, frame->width, frame->height);
            const auto visible = rectOf(item.toObject()["visibleFrame"]);
            screen.visibleFrame = visible ? QRectF(visible->x, visible->y, visible->width, visible->height) : screen.frame;
            screen.isMain = item.toObject()["main"].toBool(false);
            screens.push_back(screen);
        }
        windowServer()->setScreens(std::move(screens));
    }
    std::map<std::string, SectionHandler> sections;
    {
        std::lock_guard guard(lock_);
        sections = sections_;
    }
    const auto apps = scenario["applications"].toArray();
    for (qsizetype i = 0; i < apps.size(); ++i) {
        if (auto r = addApplication(apps[i].toObject(), false); !r) return fail(fmt::format("applications[{}]: {}", i, r.error()));
    }
    // References between elements (focused element, linked rows) may point forward.
    std::vector<std::tuple<AccessibilityElement, std::string, QJsonValue>> pending;
    {
        std::lock_guard guard(lock_);
        pending.swap(pendingReferences_);
    }
    auto ax = SimulatedAccessibility::current();
    for (const auto& [el, name, json] : pending) {
        auto v = attributeValue(json);
        if (!v) return fail(name + ": " + v.error());
        ax->set(el, name, *v);
    }
    for (const auto& installed : scenario["installed"].toArray()) {
        const auto o = installed.toObject();
        SimulatedWorkspace::current()->installApplication({str(o["bundleIdentifier"]), str(o["bundlePath"]), infoOf(o["info"]), std::nullopt, iconOf(o)});
    }
    if (scenario.contains("defaultBrowser")) {
        const auto path = scenario["defaultBrowser"].isNull() ? std::nullopt
                                                               : SimulatedWorkspace::current()->urlForApplication(str(scenario["defaultBrowser"]));
        if (!scenario["defaultBrowser"].isNull() && !path) return fail("defaultBrowser: no installed application " + str(scenario["defaultBrowser"]));
        SimulatedWorkspace::current()->setDefaultApplication("http", path);
        SimulatedWorkspace::current()->setDefaultApplication("https", path);
    }
    for (auto it = scenario.begin(); it != scenario.end(); ++it) {
        const auto key = it.key().toStdString();
        if (key == "applications" || key == "installed" || key == "defaultBrowser" || key == "description" || key == "spaces" ||
            key == "screens") {
            continue;
        }
        if (key == "userLibrary") {
            std::string error;
            if (!SimulatedUserLibrary::current()->apply(it.value(), baseDirectory, error)) return fail(key + ": " + error);
            continue;
        }
        auto handler = sections.find(key);
        if (handler == sections.end()) return fail("unknown scenario section " + key);
        if (auto r = handler->second(it.value()); !r) return fail(key + ": " + r.error());
    }
    return {};
}

Result SimulatedScenario::loadFile(const std::filesystem::path& file, Scope scope) {
    auto scenario = readObject(file);
    if (!scenario) return fail(scenario.error());
    // The file itself counts as open, so that an include back to it is a cycle.
    Includes includes;
    includes.open.push_back(includeKey(file));
    includes.folded.insert(includes.open.back());
    if (auto r = expand(*scenario, file.parent_path(), 0, includes); !r) return r;
    return load(*scenario, file.parent_path(), scope);
}

Result SimulatedScenario::addApplication(const QJsonObject& app, bool notify) {
    if (!app["pid"].isDouble()) return fail("missing pid");
    const auto pid = std::int32_t(app["pid"].toInt());
    RunningApplication running;
    running.processIdentifier = pid;
    if (app["bundleIdentifier"].isString()) running.bundleIdentifier = str(app["bundleIdentifier"]);
    running.localizedName = str(app["name"]);
    running.active = app["active"].toBool(false);
    running.finishedLaunching = app["finishedLaunching"].toBool(true);
    if (app.contains("activationPolicy")) {
        const auto policy = str(app["activationPolicy"]);
        if (policy == "regular") running.activationPolicy = ActivationPolicy::regular;
        else if (policy == "accessory") running.activationPolicy = ActivationPolicy::accessory;
        else if (policy == "prohibited") running.activationPolicy = ActivationPolicy::prohibited;
        else return fail("unknown activationPolicy " + policy);
    }
    const std::string bundlePath = app.contains("bundlePath") ? str(app["bundlePath"])
                                   : (running.localizedName.empty() ? std::string() : "/Applications/" + running.localizedName + ".app");

    auto workspace = SimulatedWorkspace::current();
    // "copiesNothing": its Command-C leaves the pasteboard as it is.
    if (running.bundleIdentifier && app.contains("copiesNothing")) {
        keyResponder::setCopiesSelection(*running.bundleIdentifier, !app["copiesNothing"].toBool());
    }
    if (running.bundleIdentifier && !bundlePath.empty()) {
        SimulatedWorkspace::InstalledApplication installed;
        installed.bundleIdentifier = *running.bundleIdentifier;
        installed.path = bundlePath;
        installed.info = infoOf(app["info"]);
        installed.info["CFBundleIdentifier"] = *running.bundleIdentifier;
        if (app["version"].isString()) installed.info["CFBundleShortVersionString"] = str(app["version"]);
        if (app["displayName"].isString()) installed.info["CFBundleDisplayName"] = str(app["displayName"]);
        if (!installed.info.contains("CFBundleName") && !running.localizedName.empty()) installed.info["CFBundleName"] = running.localizedName;
        installed.drawIcon = iconOf(app);
        workspace->installApplication(std::move(installed));
    }

    auto ax = SimulatedAccessibility::current();
    const auto appElement = ax->addApplication(pid);
    if (!running.localizedName.empty()) ax->set(appElement, "AXTitle", AXValue(running.localizedName));
    const auto attributes = app["accessibility"].toObject();
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        auto v = attributeValue(it.value());
        if (!v) return fail("accessibility." + it.key().toStdString() + ": " + v.error());
        ax->set(appElement, it.key().toStdString(), *v);
    }
    if (app.contains("latencyMicroseconds")) ax->setLatency(pid, std::chrono::microseconds(app["latencyMicroseconds"].toInt()));
    {
        std::lock_guard guard(lock_);
        if (running.bundleIdentifier) pids_[*running.bundleIdentifier] = pid;
        names_[pid] = running.localizedName;
    }
    auto model = SimulatedWindowModel::current();
    model->applicationLaunched(pid, running.bundleIdentifier, notify);
    const auto windows = app["windows"].toArray();
    for (qsizetype i = 0; i < windows.size(); ++i) {
        if (auto r = addWindow(pid, appElement, windows[i].toObject()); !r) return fail(fmt::format("windows[{}]: {}", i, r.error()));
    }
    refreshWindows(pid);
    for (const auto& w : windows) {
        if (auto e = windowElement(numberOf(w.toObject()["number"]).value_or(0))) model->windowCreated(pid, *e, notify);
    }
    workspace->launch(running, notify);
    if (app["hidden"].toBool(false)) {
        if (auto r = setHidden(pid, true); !r) return r;
    }
    return {};
}

Result SimulatedScenario::addWindow(std::int32_t pid, const AccessibilityElement& appElement, const QJsonObject& window) {
    const auto number = numberOf(window["number"]);
    if (!number) return fail("missing window number");
    WindowInfo w;
    w.number = *number;
    w.layer = window["layer"].toInt(0);
    w.ownerPID = pid;
    if (auto r = rectOf(window["bounds"])) w.bounds = QRectF(r->x, r->y, r->width, r->height);
    // The listed name defaults to the title; a null "name" withholds it.
    const auto name = window.contains("name") ? window["name"] : window["title"];
    w.hasTitle = name.isString();
    w.title = str(name);
    w.isOnScreen = window["onScreen"].toBool(true);
    {
        std::lock_guard guard(lock_);
        if (auto name = names_.find(pid); name != names_.end() && !name->second.empty()) w.ownerName = name->second;
    }
    auto server = windowServer();
    server->addWindow(w);
    // A window has a picture to capture unless "image" is null.
    if (!window["image"].isNull()) server->drawWindowImage(*number);
    std::vector<SpaceID> spaces;
    for (const auto& id : window["spaces"].toArray()) spaces.push_back(SpaceID(id.toDouble()));
    if (spaces.empty()) spaces.push_back(server->activeSpace(SimulatedWindowServer::kConnection));
    server->setWindowSpaces(*number, std::move(spaces));

    // The window's element takes the window's title and frame unless it says otherwise.
    QJsonObject defaults{{"role", "AXWindow"}, {"subrole", "AXStandardWindow"}};
    if (window["title"].isString()) defaults["title"] = window["title"];
    if (window.contains("bounds")) defaults["frame"] = window["bounds"];
    AccessibilityElement made;
    if (auto r = addElement(appElement, window["element"].toObject(), *number, defaults, &made); !r) return r;
    std::lock_guard guard(lock_);
    windows_[*number] = made;
    return {};
}

Result SimulatedScenario::addElement(const AccessibilityElement& parent, const QJsonObject& given,
                                     std::optional<std::uint32_t> windowNumber, const QJsonObject& defaults,
                                     AccessibilityElement* made) {
    QJsonObject merged = defaults;
    for (auto it = given.begin(); it != given.end(); ++it) merged[it.key()] = it.value();
    // Read only: a lookup through a mutable object inserts what it does not find.
    const QJsonObject& desc = merged;

    SimulatedAccessibility::Attributes attributes;
    for (const auto& [key, name] : textKeys()) {
        if (desc[key].isString()) attributes.emplace_back(name, AXValue(str(desc[key])));
    }
    for (const auto& [key, name] : boolKeys()) {
        if (desc[key].isBool()) attributes.emplace_back(name, AXValue(desc[key].toBool()));
    }
    if (desc["url"].isString()) attributes.emplace_back("AXURL", AXValue(AXURL{str(desc["url"])}));
    if (auto r = rectOf(desc["frame"])) {
        attributes.emplace_back("AXFrame", AXValue(*r));
        attributes.emplace_back("AXPosition", AXValue(AXPoint{r->x, r->y}));
        attributes.emplace_back("AXSize", AXValue(AXSize{r->width, r->height}));
    }
    if (desc["selectedTextRange"].isObject()) {
        auto v = attributeValue(desc["selectedTextRange"]);
        if (!v) return fail(v.error());
        attributes.emplace_back("AXSelectedTextRange", *v);
    }
    if (desc["domClassList"].isArray()) {
        auto v = attributeValue(desc["domClassList"]);
        if (!v) return fail(v.error());
        attributes.emplace_back("AXDOMClassList", *v);
    }
    std::vector<std::pair<std::string, QJsonValue>> references;
    const auto extra = desc["attributes"].toObject();
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        const auto name = it.key().toStdString();
        if (it.value().isObject() && it.value().toObject().contains("ref")) {
            references.emplace_back(name, it.value());
            continue;
        }
        auto v = attributeValue(it.value());
        if (!v) return fail(name + ": " + v.error());
        attributes.emplace_back(name, *v);
    }

    auto ax = SimulatedAccessibility::current();
    const auto element = ax->addElement(parent, attributes);
    if (element.isNull()) return fail("parent element is gone");
    if (made) *made = element;
    if (desc["ref"].isString()) ax->setReference(element, str(desc["ref"]));
    if (desc["textMarkers"].toBool(false)) ax->setTextMarkers(element, true);
    if (desc.contains("windowNumber")) {
        ax->setWindowNumber(element, numberOf(desc["windowNumber"]));
    } else if (defaults.contains("role") && windowNumber) {
        ax->setWindowNumber(element, windowNumber);
    }
    {
        std::lock_guard guard(lock_);
        for (auto& [name, json] : references) pendingReferences_.emplace_back(element, name, json);
    }
    if (desc["focusedElement"].toBool(false)) {
        if (auto appElement = ax->applicationElement(element.ownerPid())) ax->set(*appElement, "AXFocusedUIElement", AXValue(element));
    }
    for (const auto& child : desc["children"].toArray()) {
        if (auto r = addElement(element, child.toObject(), windowNumber, {}, nullptr); !r) return r;
    }
    return {};
}

// The application element lists its windows; the first is main and focused
// unless another one already is.
void SimulatedScenario::refreshWindows(std::int32_t pid) {
    auto ax = SimulatedAccessibility::current();
    auto appElement = ax->applicationElement(pid);
    if (!appElement) return;
    AXArray windows;
    for (const auto& child : ax->childrenOf(*appElement)) {
        if (auto role = ax->peek(child, "AXRole"); role && *role == AXValue("AXWindow")) windows.push_back(child);
    }
    ax->set(*appElement, "AXWindows", AXValue(windows));
    if (windows.empty()) {
        ax->unset(*appElement, "AXMainWindow");
        ax->unset(*appElement, "AXFocusedWindow");
    } else {
        // A window that still exists keeps the focus; otherwise the first takes it.
        for (const char* name : {"AXMainWindow", "AXFocusedWindow"}) {
            const auto current = ax->peek(*appElement, name);
            const bool kept = current && std::find(windows.begin(), windows.end(), *current) != windows.end();
            if (!kept) ax->set(*appElement, name, windows.front());
        }
    }
}

// ---- Events

Result SimulatedScenario::apply(const QJsonObject& event) {
    makeAudioSystem();
    const auto name = str(event["event"]);
    if (name == "launch") {
        auto r = addApplication(anchored(event["application"], {}).toObject(), true);
        return r ? r : fail("launch: " + r.error());
    }
    if (name == "activate") return activate(event);
    if (name == "focus") return focus(event);
    if (name == "select") return select(event);
    if (name == "set") return setAttribute(event);
    if (name == "notify") return notify(event);
    if (name == "openWindow") return openWindow(event);
    if (name == "closeWindow") return closeWindow(event);
    if (name == "quit") return quit(event);
    if (name == "script") return script(event);
    if (name == "minimize") return minimize(event);
    if (name == "hide") return hide(event);
    if (name == "focusWindow") return focusWindow(event);
    if (name == "moveWindow") return moveWindow(event);
    if (name == "resizeWindow") return resizeWindow(event);
    if (name == "fullScreen") return fullScreen(event);
    if (name == "type") return type(event);
    if (name == "hotKey") return hotKey(event);
    if (name == "dismissAlert") {
        SimulatedModalAlert::current()->dismiss();
        return {};
    }
    // Into a running program: what the scenario does not name stays as it is.
    if (name == "load") {
        if (event["path"].isString()) return loadFile(str(event["path"]), Scope::named);
        return load(event["scenario"].toObject(), {}, Scope::named);
    }
    EventHandler handler;
    {
        std::lock_guard guard(lock_);
        auto it = events_.find(name);
        if (it != events_.end()) handler = it->second;
    }
    if (!handler) return fail("unknown event " + (name.empty() ? std::string("(none)") : name));
    return handler(event);
}

std::expected<std::int32_t, std::string> SimulatedScenario::pidOf(const QJsonObject& event) const {
    if (event["pid"].isDouble()) return event["pid"].toInt();
    const auto bundle = str(event["bundleIdentifier"]);
    if (auto p = pid(bundle)) return *p;
    if (auto app = SimulatedWorkspace::current()->firstApplication(bundle)) return app->processIdentifier;
    return std::unexpected("no running application " + (bundle.empty() ? std::string("(none)") : bundle));
}

std::expected<AccessibilityElement, std::string> SimulatedScenario::elementOf(const QJsonObject& event) const {
    if (event["ref"].isString()) {
        if (auto e = element(str(event["ref"]))) return *e;
        return std::unexpected("no element " + str(event["ref"]));
    }
    if (auto n = numberOf(event["window"])) {
        if (auto e = windowElement(*n)) return *e;
        return std::unexpected(fmt::format("no window {}", *n));
    }
    auto p = pidOf(event);
    if (!p) return std::unexpected(p.error());
    if (auto e = SimulatedAccessibility::current()->applicationElement(*p)) return *e;
    return std::unexpected(std::string("no application element"));
}

Result SimulatedScenario::activate(const QJsonObject& event) {
    auto p = pidOf(event);
    if (!p) return fail(p.error());
    auto workspace = SimulatedWorkspace::current();
    auto ax = SimulatedAccessibility::current();
    const auto previous = workspace->frontmostApplication();
    if (previous && previous->processIdentifier != *p) {
        if (auto e = ax->applicationElement(previous->processIdentifier)) ax->post(*e, "AXApplicationDeactivated");
    }
    if (!workspace->activate(*p)) return fail("no running application with that pid");
    if (auto e = ax->applicationElement(*p)) ax->post(*e, "AXApplicationActivated");
    SimulatedWindowModel::current()->frontmostApplicationChanged(
        previous ? std::optional(previous->processIdentifier) : std::nullopt, *p);
    return {};
}

Result SimulatedScenario::focus(const QJsonObject& event) {
    auto e = elementOf(event);
    if (!e) return fail(e.error());
    auto ax = SimulatedAccessibility::current();
    auto appElement = ax->applicationElement(e->ownerPid());
    if (!appElement) return fail("application is gone");
    if (auto previous = ax->peek(*appElement, "AXFocusedUIElement")) {
        if (auto el = previous->get<AccessibilityElement>(); el && ax->peek(*el, "AXFocused")) ax->set(*el, "AXFocused", AXValue(false));
    }
    ax->set(*e, "AXFocused", AXValue(true));
    ax->set(*appElement, "AXFocusedUIElement", AXValue(*e));
    ax->post(*e, "AXFocusedUIElementChanged");
    return {};
}

Result SimulatedScenario::select(const QJsonObject& event) {
    auto e = elementOf(event);
    if (!e) return fail(e.error());
    auto ax = SimulatedAccessibility::current();
    if (event["range"].isObject()) {
        auto range = attributeValue(event["range"]);
        if (!range || !range->is<AXRange>()) return fail("range needs location and length");
        auto text = ax->parameterizedAttribute(*e, "AXStringForRange", *range);
        if (!text) return fail("range outside the element's text");
        ax->set(*e, "AXSelectedTextRange", *range);
        ax->set(*e, "AXSelectedText", *text);
        ax->post(*e, "AXSelectedTextChanged");
        return {};
    }
    // A row: the only selected one among its siblings.
    auto parent = ax->parentOf(*e);
    if (!parent) return fail("element has no parent");
    for (const auto& sibling : ax->childrenOf(*parent)) ax->set(sibling, "AXSelected", AXValue(sibling == *e));
    ax->set(*parent, "AXSelectedRows", AXValue(AXArray{*e}));
    ax->post(*parent, "AXSelectedRowsChanged");
    return {};
}

Result SimulatedScenario::setAttribute(const QJsonObject& event) {
    auto e = elementOf(event);
    if (!e) return fail(e.error());
    const auto name = str(event["attribute"]);
    if (name.empty()) return fail("set needs an attribute");
    auto ax = SimulatedAccessibility::current();
    if (event["value"].isNull() || event["value"].isUndefined()) {
        ax->unset(*e, name);
    } else {
        auto v = attributeValue(event["value"]);
        if (!v) return fail(v.error());
        ax->set(*e, name, *v);
    }
    if (name == "AXTitle") {
        if (auto n = ax->windowNumber(*e)) {
            updateWindow(*n, [&](WindowInfo& w) {
                w.title = str(event["value"]);
                w.hasTitle = event["value"].isString();
            });
        }
    }
    if (event["notification"].isString()) ax->post(*e, str(event["notification"]));
    return {};
}

Result SimulatedScenario::notify(const QJsonObject& event) {
    auto e = elementOf(event);
    if (!e) return fail(e.error());
    if (!event["notification"].isString()) return fail("notify needs a notification");
    SimulatedAccessibility::current()->post(*e, str(event["notification"]));
    return {};
}

Result SimulatedScenario::openWindow(const QJsonObject& event) {
    auto p = pidOf(event);
    if (!p) return fail(p.error());
    auto ax = SimulatedAccessibility::current();
    auto appElement = ax->applicationElement(*p);
    if (!appElement) return fail("application has no accessibility tree");
    // "activate": the application comes to the front with the window, as a
    // meeting application does with its meeting window.
    const bool front = event["activate"].toBool(false);
    if (front) {
        if (auto r = activate(QJsonObject{{"pid", *p}}); !r) return r;
    }
    if (auto r = addWindow(*p, *appElement, event["window"].toObject()); !r) return r;
    refreshWindows(*p);
    if (auto w = windowElement(numberOf(event["window"].toObject()["number"]).value_or(0))) {
        ax->post(*w, "AXWindowCreated");
        SimulatedWindowModel::current()->windowCreated(*p, *w, true);
        if (front) {
            ax->set(*appElement, "AXMainWindow", AXValue(*w));
            ax->set(*appElement, "AXFocusedWindow", AXValue(*w));
            ax->post(*w, "AXFocusedWindowChanged");
            SimulatedWindowModel::current()->focusedWindowChanged(*p);
        }
    }
    return {};
}

Result SimulatedScenario::closeWindow(const QJsonObject& event) {
    const auto number = numberOf(event["number"]);
    if (!number) return fail("closeWindow needs a number");
    auto w = windowElement(*number);
    if (!w) return fail(fmt::format("no window {}", *number));
    auto ax = SimulatedAccessibility::current();
    const auto pid = w->ownerPid();
    const auto appElement = ax->applicationElement(pid);
    const bool hadFocus = appElement && ax->peek(*appElement, "AXFocusedWindow") == std::optional<AXValue>(AXValue(*w));
    // Sent while the element still hangs in the tree, so application-wide observers see it.
    ax->post(*w, "AXUIElementDestroyed");
    SimulatedWindowModel::current()->windowDestroyed(*w);
    ax->removeElement(*w);
    windowServer()->removeWindow(*number);
    {
        std::lock_guard guard(lock_);
        windows_.erase(*number);
    }
    refreshWindows(pid);
    // As on the desktop, the focus passes to the application's next window, which says so.
    if (hadFocus) {
        if (auto next = ax->peek(*appElement, "AXFocusedWindow")) {
            if (auto element = next->get<AccessibilityElement>()) {
                ax->post(*element, "AXFocusedWindowChanged");
                SimulatedWindowModel::current()->focusedWindowChanged(pid);
            }
        }
    }
    return {};
}

Result SimulatedScenario::quit(const QJsonObject& event) {
    auto p = pidOf(event);
    if (!p) return fail(p.error());
    {
        auto server = windowServer();
        auto windows = server->windowList(WindowServer::ListOption::all).value_or(std::vector<WindowInfo>{});
        std::erase_if(windows, [&](const WindowInfo& w) { return w.ownerPID == *p; });
        server->setWindows(std::move(windows));
    }
    // The model hears of it while the application's tree still answers.
    SimulatedWindowModel::current()->applicationTerminated(*p);
    SimulatedAccessibility::current()->removeApplication(*p);
    {
        std::lock_guard guard(lock_);
        std::erase_if(pids_, [&](const auto& kv) { return kv.second == *p; });
        std::erase_if(windows_, [&](const auto& kv) { return kv.second.ownerPid() == *p; });
    }
    if (!SimulatedWorkspace::current()->terminate(*p)) return fail("no running application with that pid");
    return {};
}

// {"event": "minimize", "window": 3101, "minimized": true}: the window goes to
// the Dock (off screen) or comes back.
Result SimulatedScenario::minimize(const QJsonObject& event) {
    const auto number = numberOf(event["window"]);
    if (!number) return fail("minimize needs a window");
    auto w = windowElement(*number);
    if (!w) return fail(fmt::format("no window {}", *number));
    const bool minimized = event["minimized"].toBool(true);
    auto ax = SimulatedAccessibility::current();
    ax->set(*w, "AXMinimized", AXValue(minimized));
    updateWindow(*number, [&](WindowInfo& info) { info.isOnScreen = !minimized; });
    ax->post(*w, minimized ? "AXWindowMiniaturized" : "AXWindowDeminiaturized");
    SimulatedWindowModel::current()->windowMinimizedChanged(*w, minimized);
    return {};
}

// {"event": "hide", "bundleIdentifier": "...", "hidden": true}
Result SimulatedScenario::hide(const QJsonObject& event) {
    auto p = pidOf(event);
    if (!p) return fail(p.error());
    return setHidden(*p, event["hidden"].toBool(true));
}

Result SimulatedScenario::setHidden(std::int32_t pid, bool hidden) {
    auto ax = SimulatedAccessibility::current();
    std::vector<std::uint32_t> numbers;
    {
        std::lock_guard guard(lock_);
        for (const auto& [number, element] : windows_)
            if (element.ownerPid() == pid) numbers.push_back(number);
    }
    for (auto number : numbers) {
        const auto e = windowElement(number);
        const bool minimized = e && ax->peek(*e, "AXMinimized") == std::optional(AXValue(true));
        updateWindow(number, [&](WindowInfo& info) { info.isOnScreen = !hidden && !minimized; });
    }
    auto appElement = ax->applicationElement(pid);
    if (!appElement) return fail("application has no accessibility tree");
    ax->set(*appElement, "AXHidden", AXValue(hidden));
    ax->post(*appElement, hidden ? "AXApplicationHidden" : "AXApplicationShown");
    SimulatedWindowModel::current()->applicationHiddenChanged(pid, hidden);
    return {};
}

// {"event": "focusWindow", "window": 3102}: the window becomes its application's main and focused one.
Result SimulatedScenario::focusWindow(const QJsonObject& event) {
    const auto number = numberOf(event["window"]);
    if (!number) return fail("focusWindow needs a window");
    auto w = windowElement(*number);
    if (!w) return fail(fmt::format("no window {}", *number));
    auto ax = SimulatedAccessibility::current();
    auto appElement = ax->applicationElement(w->ownerPid());
    if (!appElement) return fail("application is gone");
    ax->set(*appElement, "AXMainWindow", AXValue(*w));
    ax->set(*appElement, "AXFocusedWindow", AXValue(*w));
    ax->post(*w, "AXFocusedWindowChanged");
    SimulatedWindowModel::current()->focusedWindowChanged(w->ownerPid());
    return {};
}

// The window's accessibility frame and its window-server bounds change together.
Result SimulatedScenario::setWindowFrame(std::uint32_t number, const AXRect& frame, const char* notification) {
    auto w = windowElement(number);
    if (!w) return fail(fmt::format("no window {}", number));
    auto ax = SimulatedAccessibility::current();
    ax->set(*w, "AXFrame", AXValue(frame));
    ax->set(*w, "AXPosition", AXValue(AXPoint{frame.x, frame.y}));
    ax->set(*w, "AXSize", AXValue(AXSize{frame.width, frame.height}));
    updateWindow(number, [&](WindowInfo& info) { info.bounds = QRectF(frame.x, frame.y, frame.width, frame.height); });
    ax->post(*w, notification);
    return {};
}

namespace {
std::optional<AXRect> frameOf(const AccessibilityElement& w) {
    auto value = SimulatedAccessibility::current()->peek(w, "AXFrame");
    if (!value || !value->is<AXRect>()) return std::nullopt;
    return *value->get<AXRect>();
}
} // namespace

// {"event": "moveWindow", "window": 3101, "x": 40, "y": 60}
Result SimulatedScenario::moveWindow(const QJsonObject& event) {
    const auto number = numberOf(event["window"]);
    if (!number) return fail("moveWindow needs a window");
    if (!event["x"].isDouble() || !event["y"].isDouble()) return fail("moveWindow needs x and y");
    auto w = windowElement(*number);
    if (!w) return fail(fmt::format("no window {}", *number));
    auto frame = frameOf(*w).value_or(AXRect{});
    frame.x = event["x"].toDouble();
    frame.y = event["y"].toDouble();
    return setWindowFrame(*number, frame, "AXWindowMoved");
}

// {"event": "resizeWindow", "window": 3101, "width": 800, "height": 600}
Result SimulatedScenario::resizeWindow(const QJsonObject& event) {
    const auto number = numberOf(event["window"]);
    if (!number) return fail("resizeWindow needs a window");
    if (!event["width"].isDouble() || !event["height"].isDouble()) return fail("resizeWindow needs width and height");
    auto w = windowElement(*number);
    if (!w) return fail(fmt::format("no window {}", *number));
    auto frame = frameOf(*w).value_or(AXRect{});
    frame.width = event["width"].toDouble();
    frame.height = event["height"].toDouble();
    return setWindowFrame(*number, frame, "AXWindowResized");
}

// {"event": "fullScreen", "window": 3101, "fullScreen": true}: the window fills
// the primary screen, or returns to the frame it had before.
Result SimulatedScenario::fullScreen(const QJsonObject& event) {
    const auto number = numberOf(event["window"]);
    if (!number) return fail("fullScreen needs a window");
    auto w = windowElement(*number);
    if (!w) return fail(fmt::format("no window {}", *number));
    const bool on = event["fullScreen"].toBool(true);
    auto ax = SimulatedAccessibility::current();
    const auto current = frameOf(*w).value_or(AXRect{});
    AXRect frame = current;
    {
        std::lock_guard guard(lock_);
        if (on) {
            restoreFrames_[*number] = current;
        } else if (auto it = restoreFrames_.find(*number); it != restoreFrames_.end()) {
            frame = it->second;
            restoreFrames_.erase(it);
        }
    }
    if (on) {
        const auto screens = windowServer()->screens();
        if (!screens.empty()) {
            const auto& f = screens.front().frame;
            frame = AXRect{0, 0, f.width(), f.height()};
        }
    }
    ax->set(*w, "AXFullScreen", AXValue(on));
    return setWindowFrame(*number, frame, "AXWindowResized");
}

// {"event": "type", "ref": "notes.body", "text": "##"} or "backspace": n.
// The text goes in at the cursor (the end when the element has none).
Result SimulatedScenario::type(const QJsonObject& event) {
    auto e = elementOf(event);
    if (!e) return fail(e.error());
    auto ax = SimulatedAccessibility::current();
    const auto value = ax->peek(*e, "AXValue");
    QString text = value && value->is<std::string>() ? QString::fromStdString(*value->get<std::string>()) : QString();
    qsizetype cursor = text.size();
    if (auto range = ax->peek(*e, "AXSelectedTextRange"); range && range->is<AXRange>()) {
        cursor = std::clamp<qsizetype>(range->get<AXRange>()->location, 0, text.size());
    }
    if (event.contains("backspace")) {
        const qsizetype n = std::min<qsizetype>(event["backspace"].toInt(1), cursor);
        text.remove(cursor - n, n);
        cursor -= n;
    } else {
        const auto typed = event["text"].toString();
        text.insert(cursor, typed);
        cursor += typed.size();
    }
    ax->set(*e, "AXValue", AXValue(text.toStdString()));
    ax->set(*e, "AXSelectedTextRange", AXValue(AXRange{cursor, 0}));
    ax->set(*e, "AXSelectedText", AXValue(std::string()));
    ax->post(*e, "AXValueChanged");
    return {};
}

// {"event": "hotKey", "keyCode": 0, "modifiers": 256}: pressed and released,
// or one half with "pressed".
Result SimulatedScenario::hotKey(const QJsonObject& event) {
    if (!event["keyCode"].isDouble()) return fail("hotKey needs a keyCode");
    const auto keyCode = static_cast<std::uint16_t>(event["keyCode"].toInt());
    const auto modifiers = static_cast<std::uint32_t>(event["modifiers"].toInt(0));
    auto keys = SimulatedHotKeys::current();
    if (event.contains("pressed")) {
        keys->press(keyCode, modifiers, event["pressed"].toBool());
        return {};
    }
    keys->press(keyCode, modifiers, true);
    keys->press(keyCode, modifiers, false);
    return {};
}

// How an application answers: {"event": "script", "bundleIdentifier": ..., "latencyMicroseconds": n,
// "hanging": bool, "addNotificationErrors": {"AXTitleChanged": [-25204, ...]}}
Result SimulatedScenario::script(const QJsonObject& event) {
    auto p = pidOf(event);
    if (!p) return fail(p.error());
    auto ax = SimulatedAccessibility::current();
    if (event.contains("latencyMicroseconds")) ax->setLatency(*p, std::chrono::microseconds(event["latencyMicroseconds"].toInt()));
    if (event.contains("hanging")) ax->setHanging(*p, event["hanging"].toBool());
    const auto errors = event["addNotificationErrors"].toObject();
    for (auto it = errors.begin(); it != errors.end(); ++it) {
        std::vector<AXError> codes;
        for (const auto& c : it.value().toArray()) codes.push_back(static_cast<AXError>(c.toInt()));
        ax->scriptAddNotificationErrors(*p, it.key().toStdString(), codes);
    }
    return {};
}

} // namespace velmora::platform::sim
