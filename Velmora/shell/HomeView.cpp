#include "Velmora/shell/HomeView.h"

#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "Velmora/meetings/MeetingView.h"
#include "Velmora/memory/MemoryView.h"
#include "Velmora/settings/SettingsView.h"
#include "Velmora/ask/AskVelmoraRootView.h"
#include "Velmora/permissions/LearnVelmoraManager.h"
#include "Velmora/permissions/LearnVelmoraRootView.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

namespace {
using State = MainViewModel::State;
using HomeState = MainViewModel::HomeState;
} // namespace

HomeView::HomeView(std::shared_ptr<MainViewModel> mainViewModel, QWidget* parent)
    : QWidget(parent), mainViewModel_(std::move(mainViewModel)) {
    setObjectName("homeView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    render(mainViewModel_->state.value());
    subscriptions_.push_back(mainViewModel_->state.sink(DispatchQueue::main(), [this](const State& s) {
        if (const auto* page = s.landingPage(); page && page->is<HomeState::Settings>()) {
            selectSettingsPage(page->get<HomeState::Settings>()->page);
        }
        render(s);
    }));
    // A tab picked in the settings moves the main state to that page.
    subscriptions_.push_back(settingsViewModel_->currentPage.sink(DispatchQueue::main(), [this](const SettingsViewModel::Page& p) {
        // The state is a copy: keep it alive while its page is looked at.
        // Only a change is sent, so the two never echo each other.
        const State state = mainViewModel_->state.value();
        const auto* page = state.landingPage();
        const auto* settings = page ? page->get<HomeState::Settings>() : nullptr;
        if (settings && settings->page != p) showSettings(p);
    }));
}

void HomeView::selectSettingsPage(SettingsViewModel::Page page) {
    if (settingsViewModel_->currentPage.value() != page) settingsViewModel_->currentPage.send(page);
}

void HomeView::showSettings(SettingsViewModel::Page page) { mainViewModel_->setState(State::landing(HomeState::settings(page))); }

void HomeView::removeMemoryItem(const std::string& id) {
    for (auto* memory : {allMemory_.get(), meetingsMemory_.get()}) {
        auto results = memory->results.value();
        if (std::erase_if(results, [&](const auto& item) { return item->id == id; })) memory->results.send(std::move(results));
    }
}

void HomeView::replace(QWidget* next, const QString& kind) {
    if (page_) {
        layout()->removeWidget(page_);
        page_->hide();
        page_->deleteLater();
    }
    page_ = next;
    kind_ = kind;
    if (page_) {
        layout()->addWidget(page_);
        page_->show();
    }
}

void HomeView::render(const State& state) {
    const auto* page = state.landingPage();
    if (!page) {
        replace(nullptr, {});
        return;
    }
    if (const auto* s = page->get<HomeState::Settings>()) {
        if (kind_ != "settings") {
            replace(new SettingsView(settingsViewModel_, this), "settings");
            selectSettingsPage(s->page);
        }
    } else if (const auto* ask = page->get<HomeState::AskVelmora>()) {
        if (kind_ != "ask") {
            replace(new AskVelmoraRootView(AskVelmoraViewModel::shared(), ask->draft, this), "ask");
        } else if (ask->draft) {
            // A thread handed in while the Ask page stands is created there.
            static_cast<AskVelmoraRootView*>(page_)->takeDraft(ask->draft);
        }
    } else if (const auto* m = page->get<HomeState::Meeting>()) {
        // A meeting page is shown anew for every request, even of the same meeting.
        const std::string id = m->id;
        // The deletion's answer may come after a sign-out took this view away.
        QPointer<HomeView> self(this);
        replace(new MeetingView(id, [self, id] {
            if (self) self->removeMemoryItem(id);
        }, this), "meeting");
    } else if (const auto* memory = page->get<HomeState::Memory>()) {
        // Opened anew, the pages show what was saved since they last searched (a meeting just
        // recorded). Back from a meeting page they stay as that page left them (a deletion).
        // A link searches again wherever it comes, Memory itself included, and
        // turns to the meetings: it comes from a saved recording's notice.
        const bool linked = memory->search != 0 && memory->search != lastLinkedSearch_;
        if (linked || (kind_ != "memory" && kind_ != "meeting")) {
            lastLinkedSearch_ = memory->search;
            allMemory_->refresh();
            meetingsMemory_->refresh();
        }
        if (linked) memoryNavigation_->setCurrentPage(MemoryNavigationViewModel::Page::meetings);
        if (kind_ != "memory") replace(new MemoryView(memoryNavigation_, allMemory_, meetingsMemory_, this), "memory");
    } else if (page->is<HomeState::LearnVelmora>()) {
        if (kind_ != "learn") replace(new LearnVelmoraRootView(LearnVelmoraManager::shared(), this), "learn");
    } else {
        replace(nullptr, {});
    }
}

} // namespace velmora::app
