#pragma once
// The people an Ask thread is shared with, while its share sheet is open:
// inviting by e-mail and withdrawing an invitation. The list changes at once;
// the requests go to the backend one at a time in the order they were made,
// and the thread's own list follows once the backend has accepted each.
// A refused request turns the list into the error state.
//
//   auto model = ShareThreadViewModel::make(thread);
//   model->invite({"ada@example.com"});
//   model->removeInvite("bob@example.com");
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Velmora/ask/AskVelmoraThread.h"
#include "VelmoraKit/accounts/GenericLoadingState.h"
#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

class ShareThreadViewModel : public std::enable_shared_from_this<ShareThreadViewModel> {
public:
    using Invites = std::vector<AskVelmoraThread::Invite>;
    using State = GenericLoadingState<Invites, cloud::CloudError>;

    // Newest first.
    CurrentValueSubject<State> invites{State::idle()};
    const AskVelmoraThreadPtr thread;

    static std::shared_ptr<ShareThreadViewModel> make(AskVelmoraThreadPtr thread);

    // Adds a pending invitation for each address not listed yet (exact
    // comparison) and shares the thread with every listed address.
    void invite(const std::vector<std::string>& emails);
    // Takes every invitation of the address off the list and withdraws it.
    void removeInvite(const std::string& email);

    // Requests made and not yet answered.
    std::size_t pendingRequests() const { return queue_.size(); }

    ShareThreadViewModel(const ShareThreadViewModel&) = delete;
    ShareThreadViewModel& operator=(const ShareThreadViewModel&) = delete;

private:
    explicit ShareThreadViewModel(AskVelmoraThreadPtr thread);

    struct Change {
        bool share = true;
        std::vector<std::string> emails; // sent: every listed address, or the one withdrawn
        Invites added;                   // a share's new invitations
    };
    void enqueue(Change change);
    void runNext();
    void finished(const Change& change, std::optional<cloud::CloudError> error);

    std::deque<Change> queue_;
    bool running_ = false;
};

} // namespace velmora::app
