#include "Platform/UserDefaults.h"

#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QSettings>

#include "Platform/Bundle.h"

namespace velmora::platform {
namespace {

// The whole map in Qt's binary stream form, so that every value comes back
// with the type it was stored with (an INI file would turn a boolean into text).
bool readStore(QIODevice& device, QSettings::SettingsMap& map) {
    QDataStream in(&device);
    in.setVersion(QDataStream::Qt_6_4);
    QSettings::SettingsMap read;
    in >> read;
    if (in.status() != QDataStream::Ok) return false;
    map = std::move(read);
    return true;
}

bool writeStore(QIODevice& device, const QSettings::SettingsMap& map) {
    QDataStream out(&device);
    out.setVersion(QDataStream::Qt_6_4);
    out << map;
    return out.status() == QDataStream::Ok;
}

QSettings::Format storeFormat() {
    static const QSettings::Format format = QSettings::registerFormat("defaults", readStore, writeStore, Qt::CaseSensitive);
    return format;
}

QString keyText(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }

} // namespace

UserDefaults::UserDefaults()
    : settings_(std::make_unique<QSettings>(storeFormat(), QSettings::UserScope, QStringLiteral("Velmora"),
                                            QString::fromStdString(Bundle::identifier()))) {}

UserDefaults::UserDefaults(const std::filesystem::path& file)
    : settings_(std::make_unique<QSettings>(QString::fromStdString(file.string()), storeFormat())) {}

UserDefaults::~UserDefaults() = default;

std::optional<QVariant> UserDefaults::object(std::string_view key) const {
    std::lock_guard guard(lock_);
    QVariant v = settings_->value(keyText(key));
    if (!v.isValid()) return std::nullopt;
    return v;
}

void UserDefaults::set(std::string_view key, const QVariant& value) {
    std::lock_guard guard(lock_);
    settings_->setValue(keyText(key), value);
    syncLocked();
}

void UserDefaults::removeObject(std::string_view key) {
    std::lock_guard guard(lock_);
    settings_->remove(keyText(key));
    syncLocked();
}

bool UserDefaults::contains(std::string_view key) const {
    std::lock_guard guard(lock_);
    return settings_->contains(keyText(key));
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    auto v = object(key);
    if (!v || v->typeId() != QMetaType::QString) return std::nullopt;
    return v->toString().toStdString();
}

std::optional<QByteArray> UserDefaults::data(std::string_view key) const {
    auto v = object(key);
    if (!v || v->typeId() != QMetaType::QByteArray) return std::nullopt;
    return v->toByteArray();
}

bool UserDefaults::boolValue(std::string_view key) const {
    auto v = object(key);
    if (!v) return false;
    switch (v->typeId()) {
    case QMetaType::Bool:
        return v->toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return v->toDouble() != 0.0;
    default:
        return false;
    }
}

std::filesystem::path UserDefaults::fileName() const {
    std::lock_guard guard(lock_);
    return settings_->fileName().toStdString();
}

void UserDefaults::syncLocked() {
    // Written at once: the process may end with exit() right after a change.
    settings_->sync();
    QFile::setPermissions(settings_->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace velmora::platform
