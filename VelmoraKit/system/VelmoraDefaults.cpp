#include "VelmoraKit/system/VelmoraDefaults.h"

#include <array>
#include <cmath>
#include <mutex>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "VelmoraKit/core/Log.h"

namespace velmora {
namespace {

using Keys = VelmoraDefaults::Keys;

constexpr std::array<Keys, VelmoraDefaults::keyCount> keyTable = {
    Keys::device_id,
    Keys::store_recordings_locally,
    Keys::recordings_location,
    Keys::record_headphones_audio,
    Keys::visual_search,
    Keys::current_version,
    Keys::auto_record_meetings,
    Keys::auto_transcribe_applications,
    Keys::display_prompt,
    Keys::first_install_completed,
    Keys::show_velmora_in_dock,
    Keys::blocklist_categories,
    Keys::is_first_install_before_permissions,
    Keys::walkthrough,
    Keys::completed_onboarding,
    Keys::ve_blocked_applications,
    Keys::veDotsPositionsDict,
    Keys::veDotsInvokedCardIsExpanded,
    Keys::zidozeriv_enabled,
    Keys::highlighter_enabled,
    Keys::extension_installed,
    Keys::auto_update_on,
};

constexpr std::array<std::string_view, VelmoraDefaults::keyCount> keyNames = {
    "device_id",
    "store_recordings_locally",
    "recordings_location",
    "record_headphones_audio",
    "visual_search",
    "current_version",
    "auto_record_meetings",
    "auto_transcribe_applications",
    "display_prompt",
    "first_install_completed",
    "show_velmora_in_dock",
    "blocklist_categories",
    "is_first_install_before_permissions",
    "walkthrough",
    "completed_onboarding",
    "ve_blocked_applications",
    "veDotsPositionsDict",
    "veDotsInvokedCardIsExpanded",
    "zidozeriv_enabled",
    "highlighter_enabled",
    "extension_installed",
    "auto_update_on",
};

std::mutex storeLock;
std::shared_ptr<platform::UserDefaults>& store() {
    static auto* s = [] {
        // A store's file is written by a thread of its own; a failed write is logged.
        platform::UserDefaults::setWriteFailureHandler([](const std::string& reason) { Log::error("defaultsWriteFailed", reason); });
        return new std::shared_ptr<platform::UserDefaults>; // never destroyed: used by workers during exit
    }();
    return *s;
}

void removeAllKeys() {
    auto defaults = VelmoraDefaults::shared();
    for (auto key : keyTable) defaults->removeObject(rawValue(key));
}

using Positions = std::map<std::string, VEWindowPosition>;

// Every entry must be an object with a boolean "isRightSide" and a numeric
// "normalizedHeight"; one bad entry makes the whole set undecodable.
std::optional<Positions> decodePositions(const QByteArray& data) {
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    Positions positions;
    const auto object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isObject()) return std::nullopt;
        const auto entry = it.value().toObject();
        const auto side = entry.value("isRightSide");
        const auto height = entry.value("normalizedHeight");
        if (!side.isBool() || !height.isDouble()) return std::nullopt;
        positions[it.key().toStdString()] = VEWindowPosition{side.toBool(), height.toDouble()};
    }
    return positions;
}

QByteArray encodePositions(const Positions& positions) {
    QJsonObject object;
    for (const auto& [bundle, position] : positions) {
        QJsonObject entry;
        entry.insert("isRightSide", position.isRightSide);
        entry.insert("normalizedHeight", position.normalizedHeight);
        object.insert(QString::fromStdString(bundle), entry);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

std::string_view rawValue(VelmoraDefaults::Keys key) { return keyNames[static_cast<std::size_t>(key)]; }

template <> std::optional<VelmoraDefaults::Keys> fromRaw<VelmoraDefaults::Keys>(std::string_view raw) {
    for (std::size_t i = 0; i < keyNames.size(); ++i) {
        if (keyNames[i] == raw) return keyTable[i];
    }
    return std::nullopt;
}

template <> std::span<const VelmoraDefaults::Keys> allCases<VelmoraDefaults::Keys>() { return keyTable; }

std::shared_ptr<platform::UserDefaults> VelmoraDefaults::shared() {
    std::lock_guard guard(storeLock);
    auto& s = store();
    if (!s) s = std::make_shared<platform::UserDefaults>();
    return s;
}

void VelmoraDefaults::setShared(std::shared_ptr<platform::UserDefaults> defaults) {
    std::lock_guard guard(storeLock);
    store() = std::move(defaults);
}

void VelmoraDefaults::resetEverythingWithExceptions() { removeAllKeys(); }

void VelmoraDefaults::resetInternalOnlyDoNotUse() { removeAllKeys(); }

void VelmoraDefaults::saveNewDotPositionFor(std::string_view bundleIdentifier, bool isRightSide,
                                            double normalizedHeight) {
    // JSON has no text for these; like a failed encoding, nothing is stored.
    if (!std::isfinite(normalizedHeight)) return;
    auto defaults = shared();
    const auto key = rawValue(Keys::veDotsPositionsDict);
    Positions positions;
    if (auto data = defaults->data(key)) {
        if (auto decoded = decodePositions(*data)) positions = std::move(*decoded);
    }
    positions[std::string(bundleIdentifier)] = VEWindowPosition{isRightSide, normalizedHeight};
    defaults->set(key, QVariant(encodePositions(positions)));
}

std::optional<VEWindowPosition> VelmoraDefaults::getDotsPositionFor(std::string_view bundleIdentifier) {
    auto data = shared()->data(rawValue(Keys::veDotsPositionsDict));
    if (!data) return std::nullopt;
    auto positions = decodePositions(*data);
    if (!positions || positions->empty()) return std::nullopt;
    auto it = positions->find(std::string(bundleIdentifier));
    if (it == positions->end()) return std::nullopt;
    return it->second;
}

} // namespace velmora
