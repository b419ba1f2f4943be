// The display's own answer to whether windows blend. Everything that knows of
// X11 is in this file.
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include "Platform/Compositing.h"

namespace velmora::platform {
namespace display_compositing {
namespace {

// Observers kept for the display's answer; shared by both kinds below.
class Observers {
public:
    int add(std::function<void(bool)> changed) {
        std::lock_guard guard(lock_);
        observers_[next_] = std::move(changed);
        return next_++;
    }
    void remove(int token) {
        std::lock_guard guard(lock_);
        observers_.erase(token);
    }
    void tell(bool active) {
        std::vector<std::function<void(bool)>> observers;
        {
            std::lock_guard guard(lock_);
            for (const auto& [token, o] : observers_) observers.push_back(o);
        }
        for (auto& o : observers) o(active);
    }

private:
    std::mutex lock_;
    std::map<int, std::function<void(bool)>> observers_;
    int next_ = 1;
};

// A display that always blends (Wayland, offscreen): nothing ever changes.
class AlwaysBlending final : public Compositing {
public:
    bool isActive() const override { return true; }
    int observeChanges(std::function<void(bool)> changed) override { return observers_.add(std::move(changed)); }
    void removeObserver(int token) override { observers_.remove(token); }

private:
    Observers observers_;
};

// X11: a compositing manager owns the selection "_NET_WM_CM_S<screen>" while
// it runs. XFixes reports each change of its owner on Qt's own connection,
// where a native event filter reads it.
class X11Compositing final : public Compositing, public QAbstractNativeEventFilter {
public:
    X11Compositing(xcb_connection_t* connection, int screen) : connection_(connection) {
        auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
        xcb_window_t root = roots.rem ? roots.data->root : XCB_NONE;
        for (int i = 0; roots.rem; ++i, xcb_screen_next(&roots)) {
            if (i == screen) {
                root = roots.data->root;
                break;
            }
        }
        const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
        if (auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.c_str()), nullptr)) {
            selection_ = reply->atom;
            std::free(reply);
        }
        if (selection_ == XCB_NONE || root == XCB_NONE) return;
        if (const auto* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id); xfixes && xfixes->present) {
            // The server speaks XFixes to a client only after it asked for a version.
            std::free(xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 5, 0), nullptr));
            xfixesEvent_ = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
            xcb_xfixes_select_selection_input(connection, root, selection_,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
        if (auto* reply = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection_), nullptr)) {
            active_ = reply->owner != XCB_NONE;
            std::free(reply);
        }
        xcb_flush(connection);
    }

    ~X11Compositing() override {
        if (xfixesEvent_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool isActive() const override {
        std::lock_guard guard(lock_);
        return active_;
    }
    int observeChanges(std::function<void(bool)> changed) override { return observers_.add(std::move(changed)); }
    void removeObserver(int token) override { observers_.remove(token); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || !xfixesEvent_) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) != xfixesEvent_) return false;
        const auto* notify = static_cast<const xcb_xfixes_selection_notify_event_t*>(message);
        if (notify->selection != selection_) return false;
        const bool active = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner != XCB_NONE;
        {
            std::lock_guard guard(lock_);
            if (active == active_) return false;
            active_ = active;
        }
        observers_.tell(active);
        return false;  // Qt reads it too
    }

private:
    xcb_connection_t* connection_;
    xcb_atom_t selection_ = XCB_NONE;
    uint8_t xfixesEvent_ = 0;
    mutable std::mutex lock_;
    bool active_ = false;
    Observers observers_;
};

// The screen $DISPLAY names (":0.1" is screen 1), 0 when it names none.
int displayScreen() {
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    const bool parsed = xcb_parse_display(nullptr, &host, &display, &screen) != 0;
    std::free(host);
    return parsed ? screen : 0;
}

} // namespace
} // namespace display_compositing

std::shared_ptr<Compositing> makeDisplayCompositing() {
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (xcb_connection_t* connection = x11->connection()) {
            return std::make_shared<display_compositing::X11Compositing>(connection, display_compositing::displayScreen());
        }
    }
    return std::make_shared<display_compositing::AlwaysBlending>();
}

} // namespace velmora::platform
