#include "Platform/UserDefaults.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QSettings>
#include <cstdlib>
#include <set>
#include <unistd.h>

#include "Platform/Bundle.h"
#include "Platform/ThreadName.h"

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

// A store that is missing or unreadable starts empty; the next write replaces it.
QMap<QString, QVariant> readFile(const QString& path) {
    QFile file(path);
    QSettings::SettingsMap map;
    if (file.open(QIODevice::ReadOnly)) readStore(file, map);
    return map;
}

struct Registry {
    std::mutex lock;
    std::set<UserDefaults*> stores;
};

Registry& registry() {
    // Never destroyed: stores may end during the statics' destruction.
    static auto* r = [] {
        auto* made = new Registry;
        // Changes still on their way to disk are written before the process ends.
        std::atexit([] { UserDefaults::flushAll(); });
        return made;
    }();
    return *r;
}

// Its own lock: a writer reports while flushAll() holds the registry's.
std::mutex failureLock;
std::function<void(const std::string&)>& failureHandler() {
    static auto* handler = new std::function<void(const std::string&)>;
    return *handler;
}

void reportWriteFailure(const std::string& text) {
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard guard(failureLock);
        handler = failureHandler();
    }
    if (handler) handler(text);
}

} // namespace

UserDefaults::UserDefaults()
    : UserDefaults(QSettings(storeFormat(), QSettings::UserScope, QStringLiteral("Velmora"), QString::fromStdString(Bundle::identifier()))
                       .fileName()
                       .toStdString()) {}

UserDefaults::UserDefaults(const std::filesystem::path& file)
    : file_(QString::fromStdString(file.string())), ownerProcess_(::getpid()), values_(readFile(file_)) {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    r.stores.insert(this);
}

UserDefaults::~UserDefaults() {
    {
        auto& r = registry();
        std::lock_guard guard(r.lock);
        r.stores.erase(this);
    }
    flush();
    std::unique_lock guard(lock_);
    written_.wait(guard, [&] { return !writing_; });
    auto writer = std::move(writer_);
    guard.unlock();
    if (writer) writer->join();
}

std::optional<QVariant> UserDefaults::object(std::string_view key) const {
    std::lock_guard guard(lock_);
    auto found = values_.constFind(keyText(key));
    if (found == values_.constEnd() || !found->isValid()) return std::nullopt;
    return *found;
}

void UserDefaults::set(std::string_view key, const QVariant& value) {
    bool writeHere = false;
    {
        std::lock_guard guard(lock_);
        values_.insert(keyText(key), value);
        writeHere = !changed();
    }
    if (writeHere) writeNewest();
}

void UserDefaults::removeObject(std::string_view key) {
    bool writeHere = false;
    {
        std::lock_guard guard(lock_);
        if (values_.remove(keyText(key)) == 0) return;
        writeHere = !changed();
    }
    if (writeHere) writeNewest();
}

bool UserDefaults::contains(std::string_view key) const {
    std::lock_guard guard(lock_);
    return values_.contains(keyText(key));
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

std::filesystem::path UserDefaults::fileName() const { return file_.toStdString(); }

void UserDefaults::flush() {
    std::unique_lock guard(lock_);
    forgetInheritedWriter();
    if (savedVersion_ >= version_) return;
    const auto wanted = version_;
    if (!writing_) {
        // No writer to wait for (none could be started): written here.
        guard.unlock();
        writeNewest();
        guard.lock();
    }
    written_.wait(guard, [&] { return savedVersion_ >= wanted; });
}

void UserDefaults::flushAll() {
    // Each store is flushed under the registry's lock, so none ends meanwhile.
    // A forked child leaves its parent's stores to the parent, which may
    // have written newer values since.
    auto& r = registry();
    std::lock_guard guard(r.lock);
    for (auto* store : r.stores) {
        if (store->ownerProcess_ == ::getpid()) store->flush();
    }
}

void UserDefaults::setWriteFailureHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard guard(failureLock);
    failureHandler() = std::move(handler);
}

void UserDefaults::forgetInheritedWriter() {
    if (!writer_ || writerProcess_ == ::getpid()) return;
    // Forked from a process whose writer was running: that thread does not
    // exist here, and its object must not be joined or destroyed.
    (void)writer_.release();
    writing_ = false;
}

bool UserDefaults::changed() {
    ++version_;
    forgetInheritedWriter();
    if (writing_) return true; // the running writer takes this change too
    // The last writer has said it is done and no longer needs the lock.
    if (writer_) writer_->join();
    writer_.reset();
    try {
        writer_ = std::make_unique<std::thread>([this] {
            nameThisThread("DefaultsWriter");
            writeOut();
        });
    } catch (const std::system_error&) {
        return false;
    }
    writing_ = true;
    writerProcess_ = ::getpid();
    return true;
}

void UserDefaults::writeOut() {
    for (;;) {
        writeNewest();
        std::lock_guard guard(lock_);
        if (savedVersion_ >= version_) {
            writing_ = false;
            written_.notify_all();
            return;
        }
    }
}

void UserDefaults::writeNewest() {
    // One write at a time, each of the newest values: the file never goes
    // back to an older state.
    std::lock_guard file(fileLock_);
    std::unique_lock guard(lock_);
    if (savedVersion_ >= version_) return;
    // The map is shared, not copied, until the next change.
    const auto values = values_;
    const auto version = version_;
    guard.unlock();
    writeFile(values);
    guard.lock();
    savedVersion_ = version;
    written_.notify_all();
}

void UserDefaults::writeFile(const QMap<QString, QVariant>& values) {
    const QFileInfo info(file_);
    if (!QDir().mkpath(info.absolutePath())) {
        reportWriteFailure("could not make the folder of " + file_.toStdString());
        return;
    }
    // Replaced whole, so a reader or a crash never meets half a store.
    QSaveFile out(file_);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(ownerOnly) || !writeStore(out, values) || !out.commit()) {
        reportWriteFailure("could not write " + file_.toStdString() + ": " + out.errorString().toStdString());
        return;
    }
    QFile::setPermissions(file_, ownerOnly);
}

} // namespace velmora::platform
