#include "Platform/sim/SimulatedModalAlert.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "Platform/sim/SimulatedDesktop.h"

namespace velmora::platform::sim {

std::shared_ptr<SimulatedModalAlert> SimulatedModalAlert::install() {
    auto alert = std::make_shared<SimulatedModalAlert>();
    ModalAlert::install(alert);
    std::weak_ptr<SimulatedModalAlert> weak = alert;
    SimulatedDesktop::shared().registerFacility("ModalAlert", [weak] {
        if (auto a = weak.lock()) a->reset();
    });
    return alert;
}

std::shared_ptr<SimulatedModalAlert> SimulatedModalAlert::current() {
    if (auto s = std::dynamic_pointer_cast<SimulatedModalAlert>(ModalAlert::shared())) return s;
    return install();
}

void SimulatedModalAlert::runModal(const AlertRequest& request) {
    {
        std::lock_guard guard(lock_);
        shown_.push_back(request);
        showing_ = true;
    }
    // Like a real modal session: a nested loop serves the thread until dismissal.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        std::lock_guard guard(lock_);
        if (dismissals_ > 0) loop.quit();
    });
    poll.start(10);
    bool dismissed = false;
    {
        std::lock_guard guard(lock_);
        dismissed = dismissals_ > 0;
    }
    if (!dismissed) loop.exec();
    std::lock_guard guard(lock_);
    --dismissals_;
    showing_ = false;
}

void SimulatedModalAlert::dismiss() {
    std::lock_guard guard(lock_);
    ++dismissals_;
}

bool SimulatedModalAlert::isShowing() const {
    std::lock_guard guard(lock_);
    return showing_;
}

std::vector<AlertRequest> SimulatedModalAlert::shown() const {
    std::lock_guard guard(lock_);
    return shown_;
}

void SimulatedModalAlert::reset() {
    std::lock_guard guard(lock_);
    shown_.clear();
    // An alert on screen stays until it is dismissed.
    if (!showing_) dismissals_ = 0;
}

} // namespace velmora::platform::sim
