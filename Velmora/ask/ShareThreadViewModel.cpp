#include "Velmora/ask/ShareThreadViewModel.h"

#include <algorithm>

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"

namespace velmora::app {

std::shared_ptr<ShareThreadViewModel> ShareThreadViewModel::make(AskVelmoraThreadPtr thread) {
    return std::shared_ptr<ShareThreadViewModel>(new ShareThreadViewModel(std::move(thread)));
}

ShareThreadViewModel::ShareThreadViewModel(AskVelmoraThreadPtr t) : thread(std::move(t)) {
    invites.send(State::success(thread ? thread->invites.value() : Invites{}));
}

void ShareThreadViewModel::invite(const std::vector<std::string>& emails) {
    const State state = invites.value();
    const auto* listed = state.get<State::Success>();
    if (!listed) return;
    Invites working = listed->value;
    Change change;
    for (const auto& email : emails) {
        if (std::any_of(working.begin(), working.end(), [&](const AskVelmoraThread::Invite& i) { return i.email == email; })) continue;
        AskVelmoraThread::Invite pending{email, email, AskVelmoraThread::Invite::State::pending, std::nullopt};
        working.insert(working.begin(), pending);
        change.added.push_back(pending);
    }
    // Counts only: addresses stay out of the log.
    Log::debug([&] { return "inviting " + std::to_string(change.added.size()) + " new emails"; });
    invites.send(State::success(working));
    for (const auto& i : working) change.emails.push_back(i.email);
    enqueue(std::move(change));
}

void ShareThreadViewModel::removeInvite(const std::string& email) {
    const State state = invites.value();
    const auto* listed = state.get<State::Success>();
    if (!listed) return;
    Invites kept;
    for (const auto& i : listed->value) {
        if (i.email != email) kept.push_back(i);
    }
    Log::debug("removing an invite");
    invites.send(State::success(std::move(kept)));
    enqueue(Change{false, {email}, {}});
}

void ShareThreadViewModel::enqueue(Change change) {
    queue_.push_back(std::move(change));
    if (!running_) runNext();
}

void ShareThreadViewModel::runNext() {
    if (queue_.empty()) {
        running_ = false;
        return;
    }
    running_ = true;
    const Change& change = queue_.front();
    const std::string id = thread ? thread->id : std::string();
    auto request = change.share ? Cloud::shareThread(id, change.emails) : Cloud::unshareThread(id, change.emails.front());
    // The completion holds the model: a request in flight ends and updates the thread after the sheet has gone.
    auto self = shared_from_this();
    request.callAsyncUncancellable([self](const Cloud::Result& r) {
        std::optional<cloud::CloudError> error;
        if (!r) error = r.error();
        DispatchQueue::main().async([self, error] {
            Change done = std::move(self->queue_.front());
            self->queue_.pop_front();
            self->finished(done, error);
            self->runNext();
        });
    });
}

void ShareThreadViewModel::finished(const Change& change, std::optional<cloud::CloudError> error) {
    if (error) {
        if (change.share) {
            Log::error("failInviteNewEmails", [&] { return "failed to invite new emails: " + std::to_string(change.added.size()) + " new, " + error->description(); });
        } else {
            Log::error("failRemoveInviteEmails", [&] { return "failed to remove email: " + error->description(); });
        }
        invites.send(State::error(error));
        return;
    }
    if (change.share) {
        Log::debug([&] { return "successfully invited " + std::to_string(change.added.size()) + " new emails"; });
        if (thread) thread->addInvites(change.added);
    } else {
        Log::debug("successfully removed an invite");
        if (thread) {
            auto list = thread->invites.value();
            std::erase_if(list, [&](const AskVelmoraThread::Invite& i) { return i.email == change.emails.front(); });
            thread->invites.send(std::move(list));
        }
    }
    // The list shown already holds this change and every later one: it stays as it is.
}

} // namespace velmora::app
