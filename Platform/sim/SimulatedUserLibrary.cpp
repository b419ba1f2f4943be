#include "Platform/sim/SimulatedUserLibrary.h"

#include <cstdio>

#include <QDir>
#include <QJsonObject>

#include "Platform/sim/SimulatedDesktop.h"

namespace velmora::platform::sim {

std::shared_ptr<SimulatedUserLibrary> SimulatedUserLibrary::install() {
    auto library = std::make_shared<SimulatedUserLibrary>();
    UserLibrary::install(library);
    std::weak_ptr<SimulatedUserLibrary> weak = library;
    SimulatedDesktop::shared().registerFacility("userLibrary", [weak] {
        if (auto l = weak.lock()) l->reset();
    });
    return library;
}

std::shared_ptr<SimulatedUserLibrary> SimulatedUserLibrary::current() {
    if (auto l = std::dynamic_pointer_cast<SimulatedUserLibrary>(UserLibrary::shared())) return l;
    return install();
}

std::filesystem::path SimulatedUserLibrary::homeDirectory() const {
    std::lock_guard guard(lock_);
    if (home_) return *home_;
    return std::filesystem::path(QDir::homePath().toStdString());
}

std::filesystem::path SimulatedUserLibrary::applicationSupportDirectory() const {
    return homeDirectory() / "Library" / "Application Support";
}

SystemVersion SimulatedUserLibrary::systemVersion() const {
    std::lock_guard guard(lock_);
    return version_;
}

void SimulatedUserLibrary::setHomeDirectory(std::optional<std::filesystem::path> home) {
    std::lock_guard guard(lock_);
    home_ = home ? std::optional(std::filesystem::absolute(*home).lexically_normal()) : std::nullopt;
}

void SimulatedUserLibrary::setSystemVersion(SystemVersion version) {
    std::lock_guard guard(lock_);
    version_ = version;
}

bool SimulatedUserLibrary::apply(const QJsonValue& section, const std::filesystem::path& baseDirectory, std::string& error) {
    if (!section.isObject()) {
        error = "not an object";
        return false;
    }
    const auto o = section.toObject();
    if (o.contains("home")) {
        if (!o["home"].isString()) {
            error = "home: not a text";
            return false;
        }
        std::filesystem::path home = o["home"].toString().toStdString();
        if (home.is_relative()) home = baseDirectory / home;
        setHomeDirectory(home);
    }
    if (o.contains("systemVersion")) {
        SystemVersion v;
        const auto text = o["systemVersion"].toString().toStdString();
        if (std::sscanf(text.c_str(), "%d.%d.%d", &v.major, &v.minor, &v.patch) < 1 || v.major <= 0) {
            error = "systemVersion: not a version";
            return false;
        }
        setSystemVersion(v);
    }
    return true;
}

void SimulatedUserLibrary::reset() {
    std::lock_guard guard(lock_);
    home_.reset();
    version_ = defaultVersion;
}

} // namespace velmora::platform::sim
