#pragma once
// The open thread's message list as the Ask page builds it, for widget
// benchmarks: a thread of the given messages, and the list's view, model and
// delegate (the view 640 x 700, scrolling by pixel, not yet given its model).
#include <memory>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QListView>

#include "Velmora/ask/AskVelmoraMessageDelegate.h"
#include "Velmora/ask/AskVelmoraMessagesModel.h"
#include "Velmora/ask/AskVelmoraThread.h"
#include "Velmora/ask/VmThreads.h"

namespace velmora::bench {

// A thread "Plan" holding `messages`, and nothing else.
inline std::shared_ptr<app::AskVelmoraThread> threadOf(std::vector<app::AskVelmoraMessagePtr> messages) {
    return std::make_shared<app::AskVelmoraThread>("t", "Plan", false, app::AskVelmoraThread::Owner{}, app::VmThreadsLinks{}, std::move(messages),
                                                   std::vector<app::AskVelmoraThread::Reference>{}, std::vector<app::AskVelmoraThread::Invite>{},
                                                   QDateTime::currentDateTimeUtc());
}

struct MessageList {
    explicit MessageList(std::shared_ptr<app::AskVelmoraThread> thread) : messages(std::move(thread)), delegate(view, {}) {
        view.resize(640, 700);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setResizeMode(QListView::Adjust);
        view.setItemDelegate(&delegate);
    }
    QListView view;
    app::AskVelmoraMessagesModel messages;
    app::AskVelmoraMessageDelegate delegate;
};

} // namespace velmora::bench
