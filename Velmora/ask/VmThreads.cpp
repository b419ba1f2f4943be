#include "Velmora/ask/VmThreads.h"

#include <algorithm>

#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "VelmoraKit/core/DateHelpers.h"

namespace velmora::app {

struct AskVelmoraThreadPartial::Renames : std::enable_shared_from_this<Renames> {
    Renames(std::string threadId, CurrentValueSubject<std::string>& title, std::string start)
        : id(std::move(threadId)), title(title), stored(start),
          debouncer(TITLE_DEBOUNCE_MS / 1000.0, [this](const std::string& value) { settled(value); }), lastSent(std::move(start)) {}

    // One rename at a time, so that answers come back in the order the titles
    // were typed: a refusal never puts back a title an earlier rename replaced.
    void settled(const std::string& value) {
        if (lastSent == value) return;
        lastSent = value;
        if (inFlight) {
            queued = value;
            return;
        }
        send(value);
    }

    void send(const std::string& value) {
        inFlight = true;
        AskVelmoraThreadManager::shared().updateThread(id, value, [weak = weak_from_this(), value](bool stored) {
            if (auto r = weak.lock()) r->answered(value, stored);
        });
    }

    // A title the backend refused goes back to the one it holds, unless the
    // user typed on meanwhile; that title is not sent again.
    void answered(const std::string& value, bool wasStored) {
        inFlight = false;
        if (wasStored) {
            stored = value;
        } else if (!queued && title.value() == value) {
            lastSent = stored;
            title.send(stored);
        }
        if (queued) {
            auto next = std::move(*queued);
            queued.reset();
            send(next);
        }
    }

    std::string id;
    CurrentValueSubject<std::string>& title; // the partial's, which owns this
    std::string stored;
    Debouncer<std::string> debouncer;
    std::optional<std::string> lastSent;
    std::optional<std::string> queued;
    bool inFlight = false;
};

AskVelmoraThreadPartial::AskVelmoraThreadPartial(std::string id, std::string title, QDateTime updatedAt, bool pinned,
                                                 AskVelmoraThread::Owner owner)
    : id(std::move(id)), title(std::move(title)), updatedAt(std::move(updatedAt)), pinned(pinned), owner(std::move(owner)) {
    observeTitle();
}

AskVelmoraThreadPartial::~AskVelmoraThreadPartial() = default;

void AskVelmoraThreadPartial::observeTitle() {
    titleCancellable_.cancel();
    renames_.reset();
    // The current title arrives at once, on this thread; changes come on the main thread.
    // The value held when following starts is the list's own and is never
    // sent; every later change is someone's edit, however soon it comes.
    // Most titles are never edited: what sends renames is made at the first edit.
    titleCancellable_ = title.sink([this, start = std::optional<std::string>()](const std::string& value) mutable {
        if (!start) {
            start = value;
            return;
        }
        if (!renames_) renames_ = std::make_shared<Renames>(id, title, std::move(*start));
        renames_->debouncer.send(value);
    });
}

std::expected<AskVelmoraThreadPartialPtr, DecodingError> AskVelmoraThreadPartial::decode(const JSON& object) {
    using namespace decoding;
    auto updated = string(object, "u_at");
    if (!updated) return std::unexpected(updated.error());
    auto date = readISO8601(*updated);
    if (!date) return std::unexpected(DecodingError::dataCorrupted("u_at", "failed to get date of valid format: " + *updated));
    auto id = string(object, "id");
    if (!id) return std::unexpected(id.error());
    auto pinned = boolean(object, "pinned");
    if (!pinned) return std::unexpected(pinned.error());
    auto title = string(object, "title");
    if (!title) return std::unexpected(title.error());
    auto ownerValue = member(object, "owner");
    if (!ownerValue) return std::unexpected(ownerValue.error());
    auto owner = AskVelmoraThread::Owner::decode(*ownerValue);
    if (!owner) return std::unexpected(owner.error().within("owner"));
    return std::make_shared<AskVelmoraThreadPartial>(std::move(*id), std::move(*title), *date, *pinned, std::move(*owner));
}

VmThreads::VmThreads(std::vector<AskVelmoraThreadPartialPtr> list, Links links) : partials(std::move(list)), links(std::move(links)) {}

std::expected<VmThreadsPtr, DecodingError> VmThreads::decode(const JSON& object) {
    auto threads = decoding::member(object, "threads");
    if (!threads) return std::unexpected(threads.error());
    if (threads->type() != JSON::Type::array) {
        return std::unexpected(DecodingError::typeMismatch("threads", "Expected to decode an array but found another value"));
    }
    std::vector<AskVelmoraThreadPartialPtr> list;
    list.reserve(threads->count());
    std::size_t index = 0;
    for (const JSON& element : decoding::elements(*threads)) {
        auto partial = AskVelmoraThreadPartial::decode(element);
        if (!partial) return std::unexpected(partial.error().within("[" + std::to_string(index) + "]").within("threads"));
        list.push_back(std::move(*partial));
        ++index;
    }
    auto linkValue = decoding::member(object, "links");
    if (!linkValue) return std::unexpected(linkValue.error());
    auto links = VmThreadsLinks::decode(*linkValue);
    if (!links) return std::unexpected(links.error().within("links"));
    return std::make_shared<VmThreads>(std::move(list), std::move(*links));
}

void VmThreads::reposition(const std::string& partialId) {
    auto list = partials.value();
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p->id == partialId; });
    if (found == list.end()) return;
    const AskVelmoraThreadPartialPtr moved = *found;
    std::erase_if(list, [&](const auto& p) { return p->id == partialId; });
    partials.send(list);

    const QDateTime when = moved->updatedAt.value();
    auto place = std::find_if(list.begin(), list.end(), [&](const auto& p) { return !p->pinned && p->updatedAt.value() < when; });
    list.insert(place, moved);
    partials.send(list);
}

} // namespace velmora::app
