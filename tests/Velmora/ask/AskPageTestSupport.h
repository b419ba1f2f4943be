#pragma once
// The Ask page's tests: a signed-in fake backend with threads, a thread
// manager and chat view model of the test's own, and helpers to reach the
// page's controls and to type into the chat bar.
#include <memory>
#include <vector>

#include <QLineEdit>
#include <QTest>

#include "Platform/sim/SimulatedSharedApplication.h"
#include "Velmora/ask/AskVelmoraChatBar.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/ask/AskVelmoraViewModel.h"
#include "Velmora/ask/VmReferenceTextField.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "Velmora/ui/helpers/Style.h"
#include "support/CloudTestSupport.h"
#include "support/Gallery.h"
#include "support/MainQueue.h"
#include "support/ThreadBackend.h"

namespace velmora::test {

inline QJsonObject askMessage(const QString& id, const QString& role, const QString& text, const QString& date = "2024-05-01T09:00:00Z") {
    QJsonObject m{{"id", id}, {"role", role}, {"text", text}, {"date", date}, {"owner", QJsonObject{{"name", "Ada"}, {"is_me", true}}}};
    if (role != "user") m["sources"] = QJsonArray{};
    return m;
}

inline QJsonObject askReference(const QString& id) {
    return QJsonObject{{"id", id}, {"name", "Name " + id}, {"application", "com.apple.finder"}, {"type", "file"}, {"deepLink", "file:///Users/ada/" + id}};
}

// Moves the pointer over `at` in `w` through its window, which reaches the
// points that lie off the offscreen screen in a large window at scale 2 too.
inline void movePointer(QWidget* w, QPoint at) {
    QWidget* top = w->window();
    QTest::mouseMove(top->windowHandle(), w->mapTo(top, at));
}

// The children of a type (the views have no meta-object of their own, so
// QObject::findChildren cannot tell them apart).
template <class T> std::vector<T*> childrenOf(QWidget& parent) {
    std::vector<T*> out;
    for (auto* w : parent.findChildren<QWidget*>()) {
        if (auto* t = dynamic_cast<T*>(w)) out.push_back(t);
    }
    return out;
}
template <class T> T* childOf(QWidget& parent) {
    auto all = childrenOf<T>(parent);
    return all.empty() ? nullptr : all.front();
}

class AskPageFixture {
public:
    AskPageFixture() {
        useSourceResources();
        app::style::setAnimationsEnabled(false);
        env.auth->signIn();
        application = platform::sim::SimulatedSharedApplication::install();
        env.backend.on("GET", "/v1/ask_velmora/suggest",
                       FakeBackend::Reply::json(200, R"({"suggestions": {"contextual": ["What changed?"], "meta": ["How do I use Velmora?"]}})"));
    }

    // The manager's list, fetched now.
    void fetchList() {
        manager.getThreads(std::nullopt, false);
        drainMainQueue([&] { return manager.partialsLoading.value().finishedLoading(); });
    }

    // Types into the chat bar's first text entry.
    static QLineEdit* entry(app::AskVelmoraChatBar& bar) {
        const auto& entries = bar.field()->entries();
        if (entries.empty()) return nullptr;
        auto* control = bar.field()->entryControl(entries.front().id);
        return control ? control->field() : nullptr;
    }

    CloudEnvironment env;
    ThreadBackend threads{env.backend};
    app::AskVelmoraThreadManager manager{false};
    app::AskVelmoraViewModel chat{manager};
    std::shared_ptr<platform::sim::SimulatedSharedApplication> application;
};

} // namespace velmora::test
