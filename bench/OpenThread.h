#pragma once
// The Ask page's open thread as a user reaches it, for streaming benchmarks:
// the first thread of the backend's list, selected and loaded, and its message
// list shown at 620 x 700. The backend (a fake one) is set up before.
#include "Velmora/ask/AskVelmoraCurrentThreadView.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/ask/AskVelmoraViewModel.h"
#include "support/MainQueue.h"

namespace velmora::bench {

struct OpenThread {
    OpenThread() {
        list.resize(620, 700);
        list.show();
        test::drainMainQueue();
    }
    app::AskVelmoraThreadManager manager{false};
    app::AskVelmoraViewModel chat{manager};
    app::AskVelmoraThreadPartialPtr partial = opened(manager, chat);
    app::AskVelmoraCurrentThreadMessagesList list{app::Binding<bool>{[] { return false; }, [](bool) {}},
                                                  app::Binding<bool>{[] { return false; }, [](bool) {}}, chat.thread.value(), partial, true, chat};

private:
    static app::AskVelmoraThreadPartialPtr opened(app::AskVelmoraThreadManager& manager, app::AskVelmoraViewModel& chat) {
        manager.getThreads(std::nullopt, false);
        test::drainMainQueue([&] { return manager.partials.value() != nullptr; });
        auto partial = manager.partials.value()->partials.value().front();
        chat.select(partial);
        test::drainMainQueue([&] { return chat.threadLoadingState.value().finishedLoading(); });
        return partial;
    }
};

} // namespace velmora::bench
