#pragma once
// The open thread's message list on its own, over a thread of the fake
// backend that the test fills by asking, and helpers that reach its rows
// through the viewport.
#include <memory>
#include <utility>

#include <QListView>
#include <QScrollBar>
#include <QTest>

#include "AskPageTestSupport.h"
#include "AskTestSupport.h"
#include "Platform/sim/SimulatedPasteboard.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/ask/AskVelmoraCurrentThreadView.h"
#include "Velmora/ask/AskVelmoraMessageDelegate.h"
#include "Velmora/ask/AskVelmoraMessagesModel.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/ask/AskVelmoraViewModel.h"
#include "Velmora/ui/helpers/Style.h"
#include "support/CloudTestSupport.h"
#include "support/Gallery.h"
#include "support/MainQueue.h"
#include "support/ThreadBackend.h"

namespace velmora::test {

using namespace velmora::app;

class MessageListFixture {
public:
    MessageListFixture() {
        useSourceResources();
        style::setAnimationsEnabled(false);
        env.auth->signIn();
        workspace = platform::sim::SimulatedWorkspace::install();
        pasteboard = platform::sim::SimulatedPasteboard::install();
        threads.add({.id = "t1", .title = "Plan"});
        manager.getThreads(std::nullopt, false);
        EXPECT_TRUE(drainMainQueue([&] { return manager.currentPartial.value() != nullptr; }));
        chat.select(manager.currentPartial.value());
        EXPECT_TRUE(drainMainQueue([&] { return chat.thread.value() != nullptr; }));
    }
    ~MessageListFixture() {
        list.reset();
        drainMainQueue();
    }
    std::shared_ptr<VelmoraResponseMessage> ask(FakeBackend::Reply reply, const VmTextFieldQuery& query = VmTextFieldQuery::plain(" What changed?")) {
        threads.setAnswers({std::move(reply)});
        EXPECT_TRUE(chat.ask(query, false, false));
        return std::dynamic_pointer_cast<VelmoraResponseMessage>(chat.thread.value()->messages.value().back());
    }
    std::shared_ptr<VelmoraResponseMessage> answered(const QString& text, const QJsonArray& sources = {},
                                                     const VmTextFieldQuery& query = VmTextFieldQuery::plain(" What changed?")) {
        auto answer = ask(ThreadBackend::answer({text}, sources), query);
        EXPECT_TRUE(drainMainQueue([&] { return answer->requestState.value() == VelmoraResponseMessage::RequestState::ended; }));
        return answer;
    }
    // The open thread's list, shown.
    void show(QSize size = {620, 500}) {
        list.reset();
        list = std::make_unique<AskVelmoraCurrentThreadMessagesList>(Binding<bool>{[] { return false; }, [](bool) {}},
                                                                     Binding<bool>{[] { return false; }, [](bool) {}}, chat.thread.value(),
                                                                     chat.partial(), true, chat);
        list->resize(size);
        list->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
        // Laid out: the last row has its place.
        EXPECT_TRUE(drainMainQueue([&] {
            const int rows = list->model()->rowCount();
            return rows == 0 || list->view()->visualRect(list->model()->index(rows - 1)).isValid();
        }));
        settle();
    }
    // The text in sight laid out, the rows at the heights it took, and the
    // viewport painted as they stand.
    void settle() {
        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint) ++count;
                return false;
            }
        } paints;
        viewport()->installEventFilter(&paints);
        int quiet = 0;
        EXPECT_TRUE(drainMainQueue([&] {
            // Two rounds in a row that painted nothing: what one posted, the next would paint.
            quiet = !list->layingOut() && std::exchange(paints.count, 0) == 0 ? quiet + 1 : 0;
            return quiet >= 2;
        }));
        viewport()->removeEventFilter(&paints);
    }
    QWidget* viewport() const { return list->view()->viewport(); }
    QModelIndex index(const std::shared_ptr<AskVelmoraMessage>& m) const { return list->index(m->id); }
    // Where a link whose address holds `href` stands in the viewport.
    QPoint linkPoint(const std::shared_ptr<AskVelmoraMessage>& m, const QString& href) const {
        const auto at = list->delegate()->linkPoint(index(m), href);
        EXPECT_TRUE(at);
        return at ? *at + list->rowRect(m->id).topLeft() : QPoint();
    }
    void clickLink(const std::shared_ptr<AskVelmoraMessage>& m, const QString& href) {
        // Scrolled to the row as the user would, so the list stops following its end.
        QScrollBar* bar = list->view()->verticalScrollBar();
        bar->setSliderPosition(bar->value() + list->rowRect(m->id).top());
        drainMainQueue();
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, linkPoint(m, href));
        drainMainQueue();
    }
    template <class T> T* editor(const char* name) const { return viewport()->findChild<T*>(name); }

    CloudEnvironment env;
    ThreadBackend threads{env.backend};
    AskVelmoraThreadManager manager{false};
    AskVelmoraViewModel chat{manager};
    std::shared_ptr<platform::sim::SimulatedWorkspace> workspace;
    std::shared_ptr<platform::sim::SimulatedPasteboard> pasteboard;
    std::unique_ptr<AskVelmoraCurrentThreadMessagesList> list;
};

} // namespace velmora::test
