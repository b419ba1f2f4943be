#include "Platform/sim/SimulatedWindowServer.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <algorithm>

#include "Platform/sim/SimulatedDesktop.h"

namespace velmora::platform::sim {

std::shared_ptr<SimulatedWindowServer> SimulatedWindowServer::install() {
    auto server = std::make_shared<SimulatedWindowServer>();
    WindowServer::install(server);
    std::weak_ptr<SimulatedWindowServer> weak = server;
    SimulatedDesktop::shared().registerFacility("WindowServer", [weak] {
        if (auto s = weak.lock()) s->reset();
    });
    return server;
}

std::optional<std::vector<WindowInfo>> SimulatedWindowServer::windowList(ListOption option,
                                                                        WindowNumber relativeTo) const {
    std::lock_guard guard(lock_);
    if (!available_) return std::nullopt;
    std::vector<WindowInfo> listed;
    for (const auto& window : windows_) {
        switch (option) {
        case ListOption::all:
            listed.push_back(window);
            break;
        case ListOption::onScreenOnly:
            if (window.isOnScreen.value_or(false)) listed.push_back(window);
            break;
        case ListOption::includingWindow:
            if (window.number == relativeTo) listed.push_back(window);
            break;
        case ListOption::excludeDesktopElements:
            // The desktop's own windows sit below every ordinary layer.
            if (window.layer >= 0) listed.push_back(window);
            break;
        }
    }
    return listed;
}

std::vector<ScreenInfo> SimulatedWindowServer::screens() const {
    std::lock_guard guard(lock_);
    return screens_.empty() ? displayScreens_ : screens_;
}

void SimulatedWindowServer::setWindows(std::vector<WindowInfo> windows) {
    std::lock_guard guard(lock_);
    windows_ = std::move(windows);
}

void SimulatedWindowServer::addWindow(WindowInfo window) {
    std::lock_guard guard(lock_);
    std::erase_if(windows_, [&](const WindowInfo& w) { return w.number == window.number; });
    windows_.insert(windows_.begin(), std::move(window));
}

void SimulatedWindowServer::removeWindow(WindowNumber number) {
    std::lock_guard guard(lock_);
    std::erase_if(windows_, [&](const WindowInfo& w) { return w.number == number; });
}

void SimulatedWindowServer::setScreens(std::vector<ScreenInfo> screens) {
    std::lock_guard guard(lock_);
    screens_ = std::move(screens);
}

void SimulatedWindowServer::setDisplayScreens(std::vector<ScreenInfo> screens) {
    std::lock_guard guard(lock_);
    displayScreens_ = std::move(screens);
}

void SimulatedWindowServer::setAvailable(bool available) {
    std::lock_guard guard(lock_);
    available_ = available;
}

std::int32_t SimulatedWindowServer::mainConnectionID() const {
    std::lock_guard guard(lock_);
    ++mainConnectionCalls_;
    return kConnection;
}

int SimulatedWindowServer::mainConnectionCalls() const {
    std::lock_guard guard(lock_);
    return mainConnectionCalls_;
}

SpaceID SimulatedWindowServer::activeSpace(std::int32_t) const {
    std::function<void()> observer;
    {
        std::lock_guard guard(lock_);
        observer = activeObserver_;
    }
    if (observer) observer();
    std::lock_guard guard(lock_);
    return active_;
}

std::optional<std::vector<SpaceID>> SimulatedWindowServer::copySpaces(std::int32_t, std::uint32_t mask) const {
    std::lock_guard guard(lock_);
    if (!spacesAvailable_) return std::nullopt;
    std::vector<SpaceID> out;
    // Every simulated Space is a user Space.
    if (!(mask & kSpaceMaskUser)) return out;
    for (auto id : spaces_) {
        const bool current = id == active_;
        if ((current && (mask & kSpaceMaskCurrent)) || (!current && (mask & kSpaceMaskOthers))) out.push_back(id);
    }
    return out;
}

std::optional<std::vector<WindowNumber>> SimulatedWindowServer::copyWindowsWithOptionsAndTags(
    std::int32_t connection, std::int32_t owner, const std::vector<SpaceID>& spaces, std::uint32_t options,
    std::uint64_t& setTags, std::uint64_t& clearTags) const {
    std::lock_guard guard(lock_);
    windowsQueries_.push_back({connection, owner, spaces, options, setTags, clearTags});
    if (!spacesAvailable_) return std::nullopt;
    std::vector<WindowNumber> out;
    for (const auto& window : windows_) {
        if (owner != 0 && window.ownerPID != owner) continue;
        auto it = windowSpaces_.find(window.number);
        if (it == windowSpaces_.end()) continue;
        const bool inAny = std::any_of(it->second.begin(), it->second.end(), [&](SpaceID id) {
            return std::find(spaces.begin(), spaces.end(), id) != spaces.end();
        });
        if (inAny) out.push_back(window.number);
    }
    return out;
}

void SimulatedWindowServer::addWindowsToSpaces(std::int32_t, const std::vector<WindowNumber>& windows,
                                               const std::vector<SpaceID>& spaces) {
    std::lock_guard guard(lock_);
    spaceMoves_.push_back({true, windows, spaces});
    for (auto w : windows) {
        auto& in = windowSpaces_[w];
        for (auto id : spaces)
            if (std::find(in.begin(), in.end(), id) == in.end()) in.push_back(id);
    }
}

void SimulatedWindowServer::removeWindowsFromSpaces(std::int32_t, const std::vector<WindowNumber>& windows,
                                                    const std::vector<SpaceID>& spaces) {
    std::lock_guard guard(lock_);
    spaceMoves_.push_back({false, windows, spaces});
    for (auto w : windows) {
        auto it = windowSpaces_.find(w);
        if (it == windowSpaces_.end()) continue;
        std::erase_if(it->second, [&](SpaceID id) { return std::find(spaces.begin(), spaces.end(), id) != spaces.end(); });
    }
}

std::vector<SimulatedWindowServer::SpaceMove> SimulatedWindowServer::spaceMoves() const {
    std::lock_guard guard(lock_);
    return spaceMoves_;
}

void SimulatedWindowServer::setSpaces(std::vector<SpaceID> spaces, SpaceID active) {
    std::lock_guard guard(lock_);
    spaces_ = std::move(spaces);
    active_ = active;
}

void SimulatedWindowServer::setActiveSpace(SpaceID active) {
    std::lock_guard guard(lock_);
    active_ = active;
}

void SimulatedWindowServer::setWindowSpaces(WindowNumber window, std::vector<SpaceID> spaces) {
    std::lock_guard guard(lock_);
    windowSpaces_[window] = std::move(spaces);
}

void SimulatedWindowServer::setSpacesAvailable(bool available) {
    std::lock_guard guard(lock_);
    spacesAvailable_ = available;
}

void SimulatedWindowServer::setActiveSpaceObserver(std::function<void()> observer) {
    std::lock_guard guard(lock_);
    activeObserver_ = std::move(observer);
}

std::vector<SimulatedWindowServer::WindowsQuery> SimulatedWindowServer::windowsQueries() const {
    std::lock_guard guard(lock_);
    return windowsQueries_;
}

namespace {

// A window's picture without text (fonts need a GUI application, which the
// capture threads cannot count on): content area, a title bar whose colour
// follows the title, a border.
QByteArray drawPicture(QSize size, const std::string& title) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 246));
    QPainter painter(&image);
    const auto hue = static_cast<int>(qHash(QByteArray::fromStdString(title)) % 360);
    const int bar = std::min(28, size.height());
    painter.fillRect(0, 0, size.width(), bar, QColor::fromHsv(hue, 60, 225));
    painter.setPen(QColor(190, 190, 190));
    for (int y = bar + 24; y + 12 < size.height(); y += 32) painter.drawLine(24, y, size.width() * 2 / 3, y);
    painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

std::optional<QByteArray> SimulatedWindowServer::windowImage(WindowNumber window) const {
    QSize size;
    std::string title;
    {
        std::lock_guard guard(lock_);
        if (auto it = images_.find(window); it != images_.end()) return it->second;
        auto drawn = drawn_.find(window);
        if (drawn == drawn_.end()) return std::nullopt;
        auto info = std::find_if(windows_.begin(), windows_.end(), [&](const WindowInfo& w) { return w.number == window; });
        if (info == windows_.end()) return std::nullopt;
        size = info->bounds.size().toSize().boundedTo(QSize(4096, 4096));
        if (size.isEmpty()) return std::nullopt;
        title = info->title;
        if (!drawn->second.png.isEmpty() && drawn->second.size == size && drawn->second.title == title)
            return drawn->second.png;
    }
    // Drawn outside the lock: listings go on meanwhile.
    QByteArray png = drawPicture(size, title);
    std::lock_guard guard(lock_);
    if (auto drawn = drawn_.find(window); drawn != drawn_.end()) drawn->second = {size, title, png};
    return png;
}

int SimulatedWindowServer::observeActiveSpaceChanges(std::function<void()> changed) {
    std::lock_guard guard(lock_);
    const int token = nextObserver_++;
    spaceObservers_[token] = std::move(changed);
    return token;
}

void SimulatedWindowServer::removeActiveSpaceObserver(int token) {
    std::lock_guard guard(lock_);
    spaceObservers_.erase(token);
}

void SimulatedWindowServer::setWindowImage(WindowNumber window, std::optional<QByteArray> png) {
    std::lock_guard guard(lock_);
    drawn_.erase(window);
    if (png) images_[window] = std::move(*png);
    else images_.erase(window);
}

void SimulatedWindowServer::drawWindowImage(WindowNumber window) {
    std::lock_guard guard(lock_);
    images_.erase(window);
    drawn_[window] = {};
}

void SimulatedWindowServer::switchToSpace(SpaceID space) {
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard guard(lock_);
        active_ = space;
        if (std::find(spaces_.begin(), spaces_.end(), space) == spaces_.end()) spaces_.push_back(space);
        for (auto& [_, f] : spaceObservers_) observers.push_back(f);
    }
    for (auto& f : observers) f();
}

void SimulatedWindowServer::closeSpace(SpaceID space) {
    std::lock_guard guard(lock_);
    std::erase(spaces_, space);
}

void SimulatedWindowServer::reset() {
    std::lock_guard guard(lock_);
    images_.clear();
    drawn_.clear();
    spaceObservers_.clear();
    windows_.clear();
    screens_.clear();
    available_ = true;
    spaces_.clear();
    active_ = 0;
    windowSpaces_.clear();
    spacesAvailable_ = true;
    activeObserver_ = {};
    windowsQueries_.clear();
    spaceMoves_.clear();
}

} // namespace velmora::platform::sim
