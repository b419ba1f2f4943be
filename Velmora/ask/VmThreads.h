#pragma once
// The user's list of Ask threads as one page from the backend: its entries
// (partials: a thread's id, title, update time, pin flag and owner, without
// messages) and its paging links. A partial keeps the backend's title in step
// by itself: a change of `title` (typed in the list, or set when the chat
// names a thread) is sent as a rename once it has settled for 200 ms.
// Pages and partials are changed on the main thread.
//
//   auto page = VmThreads::decode(answer);               // expected<shared_ptr<VmThreads>, DecodingError>
//   partial->title.send("Trip");                         // renamed 200 ms later unless it changes again
//   page->reposition(partial->id);                      // after its updatedAt moved
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>

#include "Velmora/app/AskDecoding.h"
#include "Velmora/ask/AskVelmoraThread.h"
#include "Velmora/ui/helpers/Debouncer.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

class AskVelmoraThreadPartial {
public:
    static constexpr int TITLE_DEBOUNCE_MS = 200;

    const std::string id;
    CurrentValueSubject<std::string> title;
    CurrentValueSubject<QDateTime> updatedAt;
    bool pinned;
    const AskVelmoraThread::Owner owner;

    AskVelmoraThreadPartial(std::string id, std::string title, QDateTime updatedAt, bool pinned,
                            AskVelmoraThread::Owner owner);
    ~AskVelmoraThreadPartial();

    // {"id", "title", "u_at" (RFC 3339, whole seconds), "pinned" (a JSON
    // Boolean), "owner" {"name", "is_me"}}, all required.
    static std::expected<std::shared_ptr<AskVelmoraThreadPartial>, DecodingError> decode(const JSON& object);

    // (Re)starts following the title: the title at the start is the list's
    // own and is never sent; each later change is sent once it has settled
    // for 200 ms, however soon after the start it came, unless it equals the
    // title last sent (or the one at the start). Renames go to the shared
    // thread manager.
    void observeTitle();

    // "<id>": what the log may say of a partial.
    std::string description() const { return id; }

    bool operator==(const AskVelmoraThreadPartial& other) const { return id == other.id; }

    AskVelmoraThreadPartial(const AskVelmoraThreadPartial&) = delete;
    AskVelmoraThreadPartial& operator=(const AskVelmoraThreadPartial&) = delete;

private:
    struct Renames;
    std::shared_ptr<Renames> renames_;
    Cancellable titleCancellable_;
};

using AskVelmoraThreadPartialPtr = std::shared_ptr<AskVelmoraThreadPartial>;

class VmThreads {
public:
    using Links = VmThreadsLinks;

    CurrentValueSubject<std::vector<AskVelmoraThreadPartialPtr>> partials;
    const Links links;

    VmThreads(std::vector<AskVelmoraThreadPartialPtr> partials, Links links);

    // {"threads": [partial...], "links": {...}}, both required; one bad entry
    // fails the page. Entries keep the answer's order.
    static std::expected<std::shared_ptr<VmThreads>, DecodingError> decode(const JSON& object);

    // Moves the first entry with this id before the first unpinned entry
    // updated earlier than it (or to the end); every other entry of that id
    // goes. Two published changes; an unknown id changes nothing.
    void reposition(const std::string& partialId);

    VmThreads(const VmThreads&) = delete;
    VmThreads& operator=(const VmThreads&) = delete;
};

using VmThreadsPtr = std::shared_ptr<VmThreads>;

} // namespace velmora::app
